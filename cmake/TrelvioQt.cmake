# Qt 5 for the GUI, and no call that Qt has deprecated (a deprecated call fails to compile).
# AUTOMOC and AUTORCC are switched on in the GUI's own folders (gui/, tests/gui/): the
# service client's headers are named ui_*.h, which AUTOUIC would take for generated forms in
# every file that includes one, so the forms of gui/forms/ are compiled by uic explicitly
# (gui/CMakeLists.txt) into headers ui_<form>.h that the windows include as usual.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network Test)

add_library(trelvio_qt_options INTERFACE)
target_compile_definitions(trelvio_qt_options INTERFACE
  QT_DISABLE_DEPRECATED_BEFORE=0x050F00 QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)
target_link_libraries(trelvio_qt_options INTERFACE trelvio_options)
