// The records of the configuration requests: the system configuration with its sessions,
// the two connection profiles and the export body. Their sizes and offsets are the wire
// format; which words travel big-endian is the converters' business (ui_config_order.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui_gateway_entry.h"

// The kind of a connection and of its profile record.
enum LINK_TYPE : uint32_t {
  LINK_TYPE_NONE = 0,
  LINK_TYPE_SSL = 1,    // UISSL_PROFILE_S
  LINK_TYPE_IPSEC = 2,  // UIIPSEC_PROFILE_S
};

enum UIPROXY_TYPE : uint32_t {
  UIPROXY_TYPE_NONE = 0,
  UIPROXY_TYPE_SYSTEM = 1,
  UIPROXY_TYPE_SOCKS5_PLUGIN = 2,  // what the plugin start writes for SOCKS5
  UIPROXY_TYPE_HTTPS = 3,
  UIPROXY_TYPE_SOCKS5 = 4,
};

constexpr uint32_t UISESSION_PROFILE_NAME_LEN = 133;  // the connection name and ".ini"
constexpr uint32_t UICONFIG_MAX_SESSIONS = 16;

// One connection's remembered login.
struct UISESSION_S {
  uint32_t ConnectionType;  // the connection's LINK_TYPE
  uint32_t RemPwd;          // remember the password
  uint32_t AutoLogin;
  char LastLoginAddr[144];  // the gateway last used
  char ProfileName[UISESSION_PROFILE_NAME_LEN];
  char UserName[256];
  char Password[128];
  uint8_t Reserved[3];
};
static_assert(sizeof(UISESSION_S) == 676, "a session is 676 bytes on the wire");
static_assert(offsetof(UISESSION_S, LastLoginAddr) == 12 && offsetof(UISESSION_S, ProfileName) == 156 &&
                  offsetof(UISESSION_S, UserName) == 289 && offsetof(UISESSION_S, Password) == 545 &&
                  offsetof(UISESSION_S, Reserved) == 673,
              "session fields");

// The system configuration: a 744-byte header and the sessions of up to 16 connections.
struct UISYSCONFIG_S {
  char ClientName[16];  // the window title of the GUI
  char ClientVersion[32];
  char StyleFlag[16];  // "true" selects the skin style
  uint32_t Reserved;
  uint32_t VersionCheck;  // check for a newer version
  uint32_t AutoBoot;      // start with Windows
  uint32_t LanguageID;    // a Windows language identifier
  uint32_t ServerCheck;
  uint32_t ShowLogflag;
  char LastAccessSession[136];  // the connection used last
  uint32_t ProxyType;           // UIPROXY_TYPE
  char ProxyAddress[128];
  uint32_t ProxyPort;
  char ProxyAccount[256];
  char ProxyPassword[128];
  UISESSION_S Sessions[UICONFIG_MAX_SESSIONS];
};
static_assert(sizeof(UISYSCONFIG_S) == 11560, "the system configuration is 11,560 bytes on the wire");
static_assert(offsetof(UISYSCONFIG_S, Reserved) == 64 && offsetof(UISYSCONFIG_S, VersionCheck) == 68 &&
                  offsetof(UISYSCONFIG_S, AutoBoot) == 72 && offsetof(UISYSCONFIG_S, LanguageID) == 76 &&
                  offsetof(UISYSCONFIG_S, ShowLogflag) == 84 && offsetof(UISYSCONFIG_S, LastAccessSession) == 88 &&
                  offsetof(UISYSCONFIG_S, ProxyType) == 224 && offsetof(UISYSCONFIG_S, ProxyAddress) == 228 &&
                  offsetof(UISYSCONFIG_S, ProxyPort) == 356 && offsetof(UISYSCONFIG_S, ProxyAccount) == 360 &&
                  offsetof(UISYSCONFIG_S, ProxyPassword) == 616 && offsetof(UISYSCONFIG_S, Sessions) == 744,
              "system configuration fields");

// An SSL VPN connection profile (LINK_TYPE_SSL).
struct UISSL_PROFILE_S {
  uint32_t LinkType;
  uint32_t Reserved1;
  uint32_t Reserved2;
  char Description[256];
  char Reserved3[133];
  char GatewayAddress[128];
  uint8_t Padding[3];
  uint32_t Port;
  uint32_t Delay;
  uint32_t Reserved4;
  uint32_t TunnelMode;  // what the tunnel start sends
  uint32_t AutoBest;    // best-gateway selection
  uint32_t BestNum;     // used entries of Gateways
  int32_t DefaultIndex;  // -1: none
  UIGATEWAY_ENTRY_S Gateways[UIGATEWAY_ENTRY_COUNT];
  uint32_t Reserved5;
  uint8_t Reserved6[128];
  uint32_t Reserved7;
  uint8_t Reserved8[384];
};
static_assert(sizeof(UISSL_PROFILE_S) == 3320, "the SSL profile is 3,320 bytes on the wire");
static_assert(offsetof(UISSL_PROFILE_S, Description) == 12 && offsetof(UISSL_PROFILE_S, GatewayAddress) == 401 &&
                  offsetof(UISSL_PROFILE_S, Port) == 532 && offsetof(UISSL_PROFILE_S, TunnelMode) == 544 &&
                  offsetof(UISSL_PROFILE_S, BestNum) == 552 && offsetof(UISSL_PROFILE_S, DefaultIndex) == 556 &&
                  offsetof(UISSL_PROFILE_S, Gateways) == 560 && offsetof(UISSL_PROFILE_S, Reserved5) == 2800 &&
                  offsetof(UISSL_PROFILE_S, Reserved7) == 2932 && offsetof(UISSL_PROFILE_S, Reserved8) == 2936,
              "SSL profile fields");
static_assert(offsetof(UISSL_PROFILE_S, Reserved1) == 4 && offsetof(UISSL_PROFILE_S, Reserved2) == 8 &&
                  offsetof(UISSL_PROFILE_S, Reserved3) == 268 && offsetof(UISSL_PROFILE_S, Padding) == 529 &&
                  offsetof(UISSL_PROFILE_S, Delay) == 536 && offsetof(UISSL_PROFILE_S, Reserved4) == 540 &&
                  offsetof(UISSL_PROFILE_S, AutoBest) == 548 && offsetof(UISSL_PROFILE_S, Reserved6) == 2804,
              "SSL profile: the remaining fields");

constexpr uint32_t UIIPSEC_MAX_ROUTES = 64;

struct UIIPSEC_ROUTE_S {
  uint32_t Address;  // IPv4, first octet most significant
  uint32_t Mask;
};

// An L2TP/IPsec connection profile (LINK_TYPE_IPSEC).
struct UIIPSEC_PROFILE_S {
  uint32_t LinkType;
  uint32_t Reserved1;
  char Description[256];
  char LnsServer[128];
  uint32_t IpsecEnable;
  uint32_t IkeAuthMethod;
  char PreSharedKey[256];
  char TunnelName[128];
  uint32_t L2tpAuthMode;
  uint32_t TunnelAuthEnable;
  char TunnelPassword[128];
  uint32_t RouteMode;
  char DnsSuffix[64];
  uint32_t RouteNum;  // used entries of Routes
  UIIPSEC_ROUTE_S Routes[UIIPSEC_MAX_ROUTES];
  char IpsecServer[128];
  uint32_t UseLnsAddress;
  uint32_t EncapMode;
  uint32_t Reserved2;
  uint32_t Reserved3;
  uint32_t EspAuthAlgorithm;
  uint32_t EspEncryptAlgorithm;
  char LocalName[512];
  char RemoteName[512];
  uint32_t IkeAuthAlgorithm;
  uint32_t IkeEncryptAlgorithm;
  uint32_t NegotiationMode;
  uint32_t IdType;
  uint32_t DhGroup;
  uint32_t Reserved4[4];
  uint32_t PfsEnable;
  uint32_t PfsGroup;
  uint32_t IkeSaLifetime;
  uint32_t IpsecSaLifetime;
};
static_assert(sizeof(UIIPSEC_PROFILE_S) == 2732, "the IPsec profile is 2,732 bytes on the wire");
static_assert(offsetof(UIIPSEC_PROFILE_S, IpsecEnable) == 392 && offsetof(UIIPSEC_PROFILE_S, L2tpAuthMode) == 784 &&
                  offsetof(UIIPSEC_PROFILE_S, RouteMode) == 920 && offsetof(UIIPSEC_PROFILE_S, RouteNum) == 988 &&
                  offsetof(UIIPSEC_PROFILE_S, Routes) == 992 && offsetof(UIIPSEC_PROFILE_S, IpsecServer) == 1504 &&
                  offsetof(UIIPSEC_PROFILE_S, UseLnsAddress) == 1632 &&
                  offsetof(UIIPSEC_PROFILE_S, EspEncryptAlgorithm) == 1652 &&
                  offsetof(UIIPSEC_PROFILE_S, IkeAuthAlgorithm) == 2680 &&
                  offsetof(UIIPSEC_PROFILE_S, IpsecSaLifetime) == 2728,
              "IPsec profile fields");
static_assert(offsetof(UIIPSEC_PROFILE_S, Reserved1) == 4 && offsetof(UIIPSEC_PROFILE_S, Description) == 8 &&
                  offsetof(UIIPSEC_PROFILE_S, LnsServer) == 264 && offsetof(UIIPSEC_PROFILE_S, IkeAuthMethod) == 396 &&
                  offsetof(UIIPSEC_PROFILE_S, PreSharedKey) == 400 && offsetof(UIIPSEC_PROFILE_S, TunnelName) == 656 &&
                  offsetof(UIIPSEC_PROFILE_S, TunnelAuthEnable) == 788 && offsetof(UIIPSEC_PROFILE_S, TunnelPassword) == 792 &&
                  offsetof(UIIPSEC_PROFILE_S, DnsSuffix) == 924 && offsetof(UIIPSEC_PROFILE_S, EncapMode) == 1636 &&
                  offsetof(UIIPSEC_PROFILE_S, Reserved2) == 1640 && offsetof(UIIPSEC_PROFILE_S, Reserved3) == 1644 &&
                  offsetof(UIIPSEC_PROFILE_S, EspAuthAlgorithm) == 1648 && offsetof(UIIPSEC_PROFILE_S, LocalName) == 1656 &&
                  offsetof(UIIPSEC_PROFILE_S, RemoteName) == 2168 && offsetof(UIIPSEC_PROFILE_S, IkeEncryptAlgorithm) == 2684 &&
                  offsetof(UIIPSEC_PROFILE_S, NegotiationMode) == 2688 && offsetof(UIIPSEC_PROFILE_S, IdType) == 2692 &&
                  offsetof(UIIPSEC_PROFILE_S, DhGroup) == 2696 && offsetof(UIIPSEC_PROFILE_S, Reserved4) == 2700 &&
                  offsetof(UIIPSEC_PROFILE_S, PfsEnable) == 2716 && offsetof(UIIPSEC_PROFILE_S, PfsGroup) == 2720 &&
                  offsetof(UIIPSEC_PROFILE_S, IkeSaLifetime) == 2724,
              "IPsec profile: the remaining fields");
static_assert(sizeof(UIIPSEC_ROUTE_S) == 8 && offsetof(UIIPSEC_ROUTE_S, Mask) == 4, "a route is two words");

// Body of the export request; both texts in GBK.
struct UIPROFILE_EXPORT_S {
  char ProfileName[133];
  char DestPath[260];
};
static_assert(sizeof(UIPROFILE_EXPORT_S) == 393, "the export body is 393 bytes");
static_assert(offsetof(UIPROFILE_EXPORT_S, DestPath) == 133, "the destination path follows the name");
