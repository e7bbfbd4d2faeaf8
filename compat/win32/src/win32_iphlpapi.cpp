// The TCP tables of the stand-in, read from the host's socket tables.
#include "iphlpapi.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "win32_errors.h"
#include "win32_sid.h"

namespace win32_standin {
namespace {

// Linux numbers its TCP states 1 (established) to 11 (closing).
DWORD mibState(unsigned linuxState) {
  // The two systems number the states differently: established is 1 on Linux and 5 in the MIB.
  // Linux state 7 (closed) and numbers not listed here end up as closed.
  switch (linuxState) {
    case 0x01: return MIB_TCP_STATE_ESTAB;
    case 0x02: return MIB_TCP_STATE_SYN_SENT;
    case 0x03: return MIB_TCP_STATE_SYN_RCVD;
    case 0x04: return MIB_TCP_STATE_FIN_WAIT1;
    case 0x05: return MIB_TCP_STATE_FIN_WAIT2;
    case 0x06: return MIB_TCP_STATE_TIME_WAIT;
    case 0x08: return MIB_TCP_STATE_CLOSE_WAIT;
    case 0x09: return MIB_TCP_STATE_LAST_ACK;
    case 0x0A: return MIB_TCP_STATE_LISTEN;
    case 0x0B: return MIB_TCP_STATE_CLOSING;
    default: return MIB_TCP_STATE_CLOSED;
  }
}

bool wanted(TCP_TABLE_CLASS tableClass, DWORD state) {
  // Compares the translated state, so it must run after parseLine has filled the row. The
  // connections class takes in every state but listening, including TIME_WAIT.
  if (tableClass == TCP_TABLE_OWNER_PID_LISTENER) return state == MIB_TCP_STATE_LISTEN;
  if (tableClass == TCP_TABLE_OWNER_PID_CONNECTIONS) return state != MIB_TCP_STATE_LISTEN;
  return true;
}

// An address as the host prints it: each 32-bit word of the address as it lies in memory,
// in hexadecimal. Its bytes are the address in network order.
bool parseAddress(const char* hex, size_t words, BYTE* out) {
  for (size_t i = 0; i < words; ++i) {
    unsigned value = 0;
    char chunk[9] = {};
    std::memcpy(chunk, hex + 8 * i, 8);
    if (std::sscanf(chunk, "%8x", &value) != 1) return false;
    const uint32_t word = value;
    std::memcpy(out + 4 * i, &word, 4);
  }
  return true;
}

// One socket in a form common to both families. IPv4 uses the first 4 address bytes and leaves the
// rest zero; addresses are in network order, ports in host order, and the state is already the MIB
// value.
struct HostRow {
  BYTE local[16];
  BYTE remote[16];
  uint16_t localPort;
  uint16_t remotePort;
  DWORD state;
  DWORD pid;
};

// One line of /proc/net/tcp or tcp6:
//   sl local:port remote:port st tx:rx tr:when retrnsmt uid timeout inode ...
bool parseLine(const char* line, size_t words, HostRow* row) {
  // Room for the 32 digits of an IPv6 address and the terminator; the widths in the format below
  // must stay in step.
  char local[33] = {}, remote[33] = {};
  unsigned localPort = 0, remotePort = 0, state = 0, uid = 0;
  unsigned long inode = 0;
  // Fields marked with a star are read but neither stored nor counted, so a full match is 7.
  if (std::sscanf(line, " %*u: %32[0-9A-Fa-f]:%x %32[0-9A-Fa-f]:%x %x %*x:%*x %*x:%*x %*x %u %*d %lu", local,
                  &localPort, remote, &remotePort, &state, &uid, &inode) != 7) {
    return false;
  }
  // Must come before parseAddress, which copies 8 digits per word without looking for the end: 8
  // digits for IPv4, 32 for IPv6.
  if (std::strlen(local) != 8 * words || std::strlen(remote) != 8 * words) return false;
  std::memset(row, 0, sizeof *row);
  if (!parseAddress(local, words, row->local) || !parseAddress(remote, words, row->remote)) return false;
  row->localPort = static_cast<uint16_t>(localPort);
  row->remotePort = static_cast<uint16_t>(remotePort);
  row->state = mibState(state);
  // A socket no descriptor holds has no owning process.
  row->pid = inode != 0 ? socketOwnerPid(static_cast<uid_t>(uid)) : 0;
  return true;
}

bool readHostTable(const char* path, size_t words, TCP_TABLE_CLASS tableClass, std::vector<HostRow>* rows) {
  FILE* file = std::fopen(path, "r");
  // False means only that the table could not be opened. Lines that do not parse are skipped, and
  // a table without matching rows still counts as read.
  if (file == nullptr) return false;
  char line[512];
  bool first = true;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (first) {  // the column names
      first = false;
      continue;
    }
    HostRow row;
    if (parseLine(line, words, &row) && wanted(tableClass, row.state)) rows->push_back(row);
  }
  std::fclose(file);
  return true;
}

}  // namespace
}  // namespace win32_standin

using namespace win32_standin;

DWORD WINAPI GetExtendedTcpTable(PVOID table, PDWORD size, BOOL order, ULONG family, TCP_TABLE_CLASS tableClass,
                                 ULONG reserved) {
  // Errors are given as the return value; this function does not set the last error.
  if (size == nullptr || reserved != 0 || (family != AF_INET && family != AF_INET6)) return ERROR_INVALID_PARAMETER;
  if (tableClass != TCP_TABLE_OWNER_PID_LISTENER && tableClass != TCP_TABLE_OWNER_PID_CONNECTIONS &&
      tableClass != TCP_TABLE_OWNER_PID_ALL) {
    return ERROR_NOT_SUPPORTED;
  }
  const bool v6 = family == AF_INET6;
  std::vector<HostRow> rows;
  // A host without IPv6 has no tcp6 table: its table is empty.
  if (!readHostTable(v6 ? "/proc/net/tcp6" : "/proc/net/tcp", v6 ? 4 : 1, tableClass, &rows) && !v6) {
    return ERROR_NOT_SUPPORTED;
  }
  if (order) {
    const size_t bytes = v6 ? 16 : 4;
    std::sort(rows.begin(), rows.end(), [bytes](const HostRow& a, const HostRow& b) {
      if (int c = std::memcmp(a.local, b.local, bytes)) return c < 0;
      if (a.localPort != b.localPort) return a.localPort < b.localPort;
      if (int c = std::memcmp(a.remote, b.remote, bytes)) return c < 0;
      return a.remotePort < b.remotePort;
    });
  }
  const size_t rowSize = v6 ? sizeof(MIB_TCP6ROW_OWNER_PID) : sizeof(MIB_TCPROW_OWNER_PID);
  const size_t header = v6 ? offsetof(MIB_TCP6TABLE_OWNER_PID, table) : offsetof(MIB_TCPTABLE_OWNER_PID, table);
  // Room for at least one row is asked for even when there is none. With a 4-byte count and
  // 24-byte IPv4 rows, three rows need 76 bytes and an empty table 28.
  const size_t needed = header + rowSize * std::max<size_t>(rows.size(), 1);
  // A null table is the usual way to ask for the size. Each call reads the host again, so the size
  // may have grown by the next call and a caller should be ready to repeat.
  if (table == nullptr || *size < needed) {
    *size = static_cast<DWORD>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  if (v6) {
    auto* out = static_cast<MIB_TCP6TABLE_OWNER_PID*>(table);
    out->dwNumEntries = static_cast<DWORD>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      MIB_TCP6ROW_OWNER_PID& row = out->table[i];
      // Clears the fields not filled below, such as the scope ids, so the caller's old bytes do
      // not show through.
      std::memset(&row, 0, sizeof row);
      std::memcpy(row.ucLocalAddr, rows[i].local, 16);
      std::memcpy(row.ucRemoteAddr, rows[i].remote, 16);
      // The port goes out in network order in the low 16 bits: on a little-endian host port 80
      // (0x0050) is stored as 0x5000, and the caller turns it back with ntohs.
      row.dwLocalPort = htons(rows[i].localPort);
      row.dwRemotePort = htons(rows[i].remotePort);
      row.dwState = rows[i].state;
      row.dwOwningPid = rows[i].pid;
    }
  } else {
    auto* out = static_cast<MIB_TCPTABLE_OWNER_PID*>(table);
    out->dwNumEntries = static_cast<DWORD>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      MIB_TCPROW_OWNER_PID& row = out->table[i];
      row.dwState = rows[i].state;
      // The bytes are in network order already, so they are copied without a swap.
      std::memcpy(&row.dwLocalAddr, rows[i].local, 4);
      std::memcpy(&row.dwRemoteAddr, rows[i].remote, 4);
      row.dwLocalPort = htons(rows[i].localPort);
      row.dwRemotePort = htons(rows[i].remotePort);
      row.dwOwningPid = rows[i].pid;
    }
  }
  *size = static_cast<DWORD>(needed);
  return NO_ERROR;
}
