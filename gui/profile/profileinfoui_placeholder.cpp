// Stands in for the editor's records, reading, saving, gateway and route lists until they are
// built. The read only shows the page of the current connection's kind alone.
#include "profileinfoui.h"
#include "ui_context.h"

void ProfileInfoUI::ProfileInfoUI_Connect_ReadInit(QString) {
  const int linkType = UIContext::getInstance()->getLinkType();
  if (linkType == LINK_TYPE_SSL) showSSLPageOnly();
  if (linkType == LINK_TYPE_IPSEC) showIPSecPageOnly();
}

void ProfileInfoUI::ProfileInfoUI_MenuOutput_Click() {}
void ProfileInfoUI::ProfileInfoUI_BestAdd_Click() {}
void ProfileInfoUI::ProfileInfoUI_SSLConnect_DelServer() {}
void ProfileInfoUI::ProfileInfoUI_SSLConnect_AddServer(QString, QString) {}
void ProfileInfoUI::ProfileInfoUI_NewVPNNetwork_Show() {}
void ProfileInfoUI::ProfileInfoUI_IPSECConnect_DelIP() {}
void ProfileInfoUI::ProfileInfoUI_IPSECConnect_AddIP(QString, QString) {}
void ProfileInfoUI::ProfileInfoUI_SSLConnect_WriteInit(QString) {}
void ProfileInfoUI::ProfileInfoUI_IPSECConnect_WriteInit(QString) {}
void ProfileInfoUI::ProfileInfoUI_Connect_Create() {}
void ProfileInfoUI::ProfileInfoUI_Connect_Save() {}
void ProfileInfoUI::ProfileInfoUI_Profile_Input() {}
void ProfileInfoUI::on_pb_SetPriorGateway_clicked() {}
