// Stands in until the service receive task lands with the real closed-link event.
#include "ddm_log.h"
#include "ui_close_event.h"

void Process_PostCloseEvent() {
  DDM_LogWrite(DDM_MODULE_UI, DDM_LEVEL_ERROR, "[Process post close event][not built yet]");
}
