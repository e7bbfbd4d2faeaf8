// Stand-in registry: a read-only tree loaded from the per-user root's "registry.txt".
#include "win32_registry.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "win32_errors.h"
#include "win32_paths.h"

namespace {

struct RegValue {
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
};

struct RegNode {
  std::string name;
  std::vector<std::unique_ptr<RegNode>> children;  // kept sorted, as Windows enumerates them
  std::vector<RegValue> values;
};

struct RegTree {
  RegNode machine;
  RegNode users;
};

struct RegKey {
  std::shared_ptr<RegTree> tree;
  RegNode* node;
};

std::mutex g_handleLock;
std::unordered_set<RegKey*> g_openKeys;

// Registry names compare without regard to ASCII letter case.
bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool lessName(const std::unique_ptr<RegNode>& a, const std::unique_ptr<RegNode>& b) {
  const std::string& x = a->name;
  const std::string& y = b->name;
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    unsigned char p = static_cast<unsigned char>(x[i]);
    unsigned char q = static_cast<unsigned char>(y[i]);
    if (p >= 'a' && p <= 'z') p = static_cast<unsigned char>(p - 32);
    if (q >= 'a' && q <= 'z') q = static_cast<unsigned char>(q - 32);
    if (p != q) return p < q;
  }
  return x.size() < y.size();
}

RegNode* findChild(RegNode* node, const std::string& name) {
  for (auto& child : node->children) {
    if (sameName(child->name, name)) return child.get();
  }
  return nullptr;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

RegNode* makePath(RegTree& tree, const std::string& path) {
  std::vector<std::string> parts = splitPath(path);
  RegNode* node = nullptr;
  if (sameName(parts[0], "HKEY_LOCAL_MACHINE") || sameName(parts[0], "HKLM")) {
    node = &tree.machine;
  } else if (sameName(parts[0], "HKEY_USERS") || sameName(parts[0], "HKU")) {
    node = &tree.users;
  } else {
    return nullptr;
  }
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) return nullptr;
    RegNode* child = findChild(node, parts[i]);
    if (child == nullptr) {
      node->children.push_back(std::make_unique<RegNode>());
      node->children.back()->name = parts[i];
      std::sort(node->children.begin(), node->children.end(), lessName);
      child = findChild(node, parts[i]);
    }
    node = child;
  }
  return node;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "Name=sz:text" or "Name=hex:0a 0b ..." (blanks and commas between bytes are optional).
bool parseValue(const std::string& line, RegValue& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  value.name = line.substr(0, eq);
  if (value.name == "@") value.name.clear();
  std::string rest = line.substr(eq + 1);
  if (rest.compare(0, 3, "sz:") == 0) {
    value.type = REG_SZ;
    value.data.assign(rest.begin() + 3, rest.end());
    value.data.push_back(0);
    return true;
  }
  if (rest.compare(0, 4, "hex:") == 0) {
    value.type = REG_BINARY;
    int high = -1;
    for (size_t i = 4; i < rest.size(); ++i) {
      if (rest[i] == ' ' || rest[i] == ',') continue;
      int digit = hexDigit(rest[i]);
      if (digit < 0) return false;
      if (high < 0) {
        high = digit;
      } else {
        value.data.push_back(static_cast<BYTE>(high << 4 | digit));
        high = -1;
      }
    }
    return high < 0;
  }
  return false;
}

std::string registryFilePath() { return Win32StandinProfileRoot() + "/registry.txt"; }

// Lines that name no key or value are skipped: the file is a fixture, not user input.
std::shared_ptr<RegTree> loadTree() {
  auto tree = std::make_shared<RegTree>();
  std::ifstream in(registryFilePath(), std::ios::binary);
  std::string line;
  RegNode* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = makePath(*tree, line.substr(1, line.size() - 2));
      continue;
    }
    RegValue value;
    if (current == nullptr || !parseValue(line, value)) continue;
    auto same = std::find_if(current->values.begin(), current->values.end(),
                             [&](const RegValue& v) { return sameName(v.name, value.name); });
    if (same != current->values.end()) {
      *same = std::move(value);
    } else {
      current->values.push_back(std::move(value));
    }
  }
  return tree;
}

// The key behind a handle; predefined roots read the file afresh. Null: not a live key.
bool resolve(HKEY key, RegKey& out) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_USERS) {
    out.tree = loadTree();
    out.node = key == HKEY_LOCAL_MACHINE ? &out.tree->machine : &out.tree->users;
    return true;
  }
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto found = g_openKeys.find(reinterpret_cast<RegKey*>(key));
  if (found == g_openKeys.end()) return false;
  out = **found;
  return true;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegKey base;
  if (!resolve(key, base)) return ERROR_INVALID_HANDLE;
  RegNode* node = base.node;
  if (subKey != nullptr && subKey[0] != '\0') {
    if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
    std::string path(subKey);
    if (path.back() == '\\') path.pop_back();
    for (const std::string& part : splitPath(path)) {
      node = part.empty() ? nullptr : findChild(node, part);
      if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    }
  }
  auto* opened = new RegKey{base.tree, node};
  std::lock_guard<std::mutex> guard(g_handleLock);
  g_openKeys.insert(opened);
  *result = reinterpret_cast<HKEY>(opened);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD dataSize) {
  if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
  RegKey resolved;
  if (!resolve(key, resolved)) return ERROR_INVALID_HANDLE;
  std::string name = valueName != nullptr ? valueName : "";
  const RegValue* value = nullptr;
  for (const RegValue& v : resolved.node->values) {
    if (sameName(v.name, name)) value = &v;
  }
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  const DWORD size = static_cast<DWORD>(value->data.size());
  if (data == nullptr) {
    if (dataSize != nullptr) *dataSize = size;
    return ERROR_SUCCESS;
  }
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (size != 0) std::memcpy(data, value->data.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameChars, LPDWORD reserved, LPSTR className,
                   LPDWORD classChars, struct _FILETIME*) {
  if (name == nullptr || nameChars == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
  RegKey resolved;
  if (!resolve(key, resolved)) return ERROR_INVALID_HANDLE;
  if (index >= resolved.node->children.size()) return ERROR_NO_MORE_ITEMS;
  const std::string& child = resolved.node->children[index]->name;
  if (*nameChars <= child.size()) return ERROR_MORE_DATA;
  std::memcpy(name, child.c_str(), child.size() + 1);
  *nameChars = static_cast<DWORD>(child.size());
  if (className != nullptr && classChars != nullptr && *classChars > 0) className[0] = '\0';
  if (classChars != nullptr) *classChars = 0;
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY key, LPSTR className, LPDWORD classChars, LPDWORD reserved, LPDWORD subKeys,
                      LPDWORD maxSubKeyChars, LPDWORD maxClassChars, LPDWORD values, LPDWORD maxValueNameChars,
                      LPDWORD maxValueBytes, LPDWORD securityDescriptorBytes, struct _FILETIME*) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  RegKey resolved;
  if (!resolve(key, resolved)) return ERROR_INVALID_HANDLE;
  const RegNode& node = *resolved.node;
  DWORD longestKey = 0, longestName = 0, largestValue = 0;
  for (const auto& child : node.children) longestKey = std::max(longestKey, static_cast<DWORD>(child->name.size()));
  for (const RegValue& v : node.values) {
    longestName = std::max(longestName, static_cast<DWORD>(v.name.size()));
    largestValue = std::max(largestValue, static_cast<DWORD>(v.data.size()));
  }
  if (className != nullptr && classChars != nullptr && *classChars > 0) className[0] = '\0';
  if (classChars != nullptr) *classChars = 0;
  if (subKeys != nullptr) *subKeys = static_cast<DWORD>(node.children.size());
  if (maxSubKeyChars != nullptr) *maxSubKeyChars = longestKey;
  if (maxClassChars != nullptr) *maxClassChars = 0;
  if (values != nullptr) *values = static_cast<DWORD>(node.values.size());
  if (maxValueNameChars != nullptr) *maxValueNameChars = longestName;
  if (maxValueBytes != nullptr) *maxValueBytes = largestValue;
  if (securityDescriptorBytes != nullptr) *securityDescriptorBytes = 0;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_USERS || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto found = g_openKeys.find(reinterpret_cast<RegKey*>(key));
  if (found == g_openKeys.end()) return ERROR_INVALID_HANDLE;
  delete *found;
  g_openKeys.erase(found);
  return ERROR_SUCCESS;
}
