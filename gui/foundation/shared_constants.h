// The texts every window shares: profile file names, the compiled-in pictures, the two
// picture files beside the program, and the icon size of the connection-list rows.
#pragma once

#include <QSize>

inline constexpr char INI_FILE_FILTER[] = "*.ini";
inline constexpr char INI_FILE_SUFFIX[] = ".ini";
inline constexpr char ICON_APP[] = ":/Global/Resources/Icon/ICON.ico";
inline constexpr char ICON_ADD[] = ":/Global/Resources/Icon/add.png";
inline constexpr char ICON_DELETE[] = ":/Global/Resources/Icon/del.png";
inline constexpr char ICON_SSL[] = ":/Global/Resources/Icon/ssll.png";
inline constexpr char ICON_IPSEC[] = ":/Global/Resources/Icon/ipsecl.png";
inline constexpr char ICON_DELAY[] = ":/Global/Resources/Icon/delay1.png";
inline constexpr char ICON_PROFILE_SSL[] = ":/Global/Resources/Icon/profile_ssl.png";
inline constexpr char ICON_PROFILE_IPSEC[] = ":/Global/Resources/Icon/profile_ipsec.png";
inline constexpr char ICON_PROFILE_INPUT[] = ":/Global/Resources/Icon/profile_input.png";
inline constexpr char ICON_PROFILE_OUTPUT[] = ":/Global/Resources/Icon/profile_output.png";
inline constexpr char ICON_PROFILE_RED_DOT[] = ":/Global/Resources/Icon/profile_redDot.png";
inline constexpr char ICON_PROFILE_GRAY_DOT[] = ":/Global/Resources/Icon/profile_grayDot.png";
// Files relative to the image folder (image_file.h joins them).
inline constexpr char IMAGE_APP_ICON[] = "image/ICON32.ico";
inline constexpr char IMAGE_BACKGROUND[] = "image/Customized/common/mcur_background.png";

inline constexpr QSize ICON_SIZE(16, 16);
