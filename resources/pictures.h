// The compiled-in pictures (":/Global/Resources/..."), kept in a static library: a program
// registers them once before it shows any of them.
#pragma once

void Pictures_Register();
