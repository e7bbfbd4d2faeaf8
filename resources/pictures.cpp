#include "pictures.h"

#include <QtGlobal>

void Pictures_Register() { Q_INIT_RESOURCE(trelvio_pictures); }
