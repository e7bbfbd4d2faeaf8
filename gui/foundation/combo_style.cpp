#include "combo_style.h"

#include "host_system.h"

namespace {

const char kComboStyleWindows[] =
    "QComboBox{background-color: rgb(255, 255, 255);}QComboBox QAbstractItemView::item{color: rgba(255, 255, 255, "
    "0);}QComboBox{border: 1px solid gray; border-radius: 3px; min-width: 9em;}QComboBox QAbstractItemView::item "
    "{min-height:30px;min-width:60px;} QComboBox::drop-down {subcontrol-origin: padding; subcontrol-position: top "
    "right; width: 20px; border-left-width: 1px;border-left-color: darkgray; border-left-style: solid; "
    "border-top-right-radius: 3px; border-bottom-right-radius: 3px; }QComboBox::down-arrow {image: "
    "url(:/Global/Resources/Icon/down.png); width:16px; height:16px; }";
const char kComboStyleOtherHead[] =
    "QComboBox{background-color: rgb(255, 255, 255);}QComboBox QAbstractItemView::item{color: rgba(255, 255, 255, "
    "0);}QComboBox QAbstractItemView::item {min-height:30px;min-width:60px;background-color:white;} QComboBox "
    "QAbstractItemView::item::hover{background-color:";
const char kComboStyleOtherTail[] =
    ";}QComboBox::drop-down {subcontrol-origin: "
    "padding; subcontrol-position: top right; width: 20px; border-left-width: 1px;border-left-color: darkgray; "
    "border-left-style: solid; border-top-right-radius: 3px; border-bottom-right-radius: 3px; "
    "}QComboBox::down-arrow {image: url(:/Global/Resources/Icon/down.png); width:16px; height:16px; }";

}  // namespace

QString Util_ComboStyleSheet(const char* hoverColor) {
  if (isWindowsHost()) return QLatin1String(kComboStyleWindows);
  return QLatin1String(kComboStyleOtherHead) + QLatin1String(hoverColor) + QLatin1String(kComboStyleOtherTail);
}
