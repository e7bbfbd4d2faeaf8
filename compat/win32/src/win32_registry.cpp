// Stand-in registry: the trees of the per-user root's "registry.txt"; the current user's
// is written back to it.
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
  RegNode currentUser;
};

enum class RegRoot { Machine, Users, CurrentUser };

struct RegKey {
  std::shared_ptr<RegTree> tree;
  RegNode* node;
  RegRoot root;
  std::vector<std::string> path;  // below the root, as the tree names the keys
};

std::mutex g_handleLock;
// Held over each read-change-write of the file, so two writers in one process lose nothing.
std::mutex g_fileLock;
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

RegNode& rootNode(RegTree& tree, RegRoot root) {
  switch (root) {
    case RegRoot::Machine:
      return tree.machine;
    case RegRoot::Users:
      return tree.users;
    case RegRoot::CurrentUser:
      break;
  }
  return tree.currentUser;
}

bool parseRoot(const std::string& name, RegRoot& root) {
  if (sameName(name, "HKEY_LOCAL_MACHINE") || sameName(name, "HKLM")) {
    root = RegRoot::Machine;
  } else if (sameName(name, "HKEY_USERS") || sameName(name, "HKU")) {
    root = RegRoot::Users;
  } else if (sameName(name, "HKEY_CURRENT_USER") || sameName(name, "HKCU")) {
    root = RegRoot::CurrentUser;
  } else {
    return false;
  }
  return true;
}

// The node of `parts` below `node`, created on the way; `created` tells whether the last was.
RegNode* makeChildren(RegNode* node, const std::vector<std::string>& parts, size_t first, bool* created) {
  if (created != nullptr) *created = false;
  for (size_t i = first; i < parts.size(); ++i) {
    if (parts[i].empty()) return nullptr;
    RegNode* child = findChild(node, parts[i]);
    if (child == nullptr) {
      node->children.push_back(std::make_unique<RegNode>());
      node->children.back()->name = parts[i];
      std::sort(node->children.begin(), node->children.end(), lessName);
      child = findChild(node, parts[i]);
      if (created != nullptr && i + 1 == parts.size()) *created = true;
    }
    node = child;
  }
  return node;
}

RegNode* makePath(RegTree& tree, const std::string& path) {
  std::vector<std::string> parts = splitPath(path);
  RegRoot root;
  if (!parseRoot(parts[0], root)) return nullptr;
  return makeChildren(&rootNode(tree, root), parts, 1, nullptr);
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

void appendValue(std::string& out, const RegValue& value) {
  out += value.name.empty() ? std::string("@") : value.name;
  if (value.type == REG_SZ) {
    out += "=sz:";
    out.append(value.data.begin(), std::find(value.data.begin(), value.data.end(), BYTE{0}));
  } else {
    static const char digits[] = "0123456789abcdef";
    out += "=hex:";
    for (size_t i = 0; i < value.data.size(); ++i) {
      if (i != 0) out += ' ';
      out += digits[value.data[i] >> 4];
      out += digits[value.data[i] & 15];
    }
  }
  out += '\n';
}

// A key is written when it holds values or has no subkeys, so an empty key stays.
void appendNode(std::string& out, const RegNode& node, const std::string& path, bool isRoot) {
  if (!isRoot && (!node.values.empty() || node.children.empty())) {
    out += "[" + path + "]\n";
  } else if (isRoot && !node.values.empty()) {
    out += "[" + path + "]\n";
  }
  for (const RegValue& value : node.values) appendValue(out, value);
  for (const auto& child : node.children) appendNode(out, *child, path + "\\" + child->name, false);
}

bool storeTree(const RegTree& tree) {
  std::string text;
  appendNode(text, tree.machine, "HKEY_LOCAL_MACHINE", true);
  appendNode(text, tree.users, "HKEY_USERS", true);
  appendNode(text, tree.currentUser, "HKEY_CURRENT_USER", true);
  const std::string path = registryFilePath();
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
    if (!out.flush()) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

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

bool isPredefined(HKEY key) { return key == HKEY_LOCAL_MACHINE || key == HKEY_USERS || key == HKEY_CURRENT_USER; }

// The key behind a handle; predefined roots read the file afresh. False: not a live key.
bool resolve(HKEY key, RegKey& out) {
  if (isPredefined(key)) {
    out.tree = loadTree();
    out.root = key == HKEY_LOCAL_MACHINE ? RegRoot::Machine
               : key == HKEY_USERS       ? RegRoot::Users
                                         : RegRoot::CurrentUser;
    out.node = &rootNode(*out.tree, out.root);
    out.path.clear();
    return true;
  }
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto found = g_openKeys.find(reinterpret_cast<RegKey*>(key));
  if (found == g_openKeys.end()) return false;
  out = **found;
  return true;
}


// The parts of a sub-key path (one trailing "\\" allowed); false for a leading "\\".
bool subKeyParts(LPCSTR subKey, std::vector<std::string>& parts) {
  parts.clear();
  if (subKey == nullptr || subKey[0] == '\0') return true;
  if (subKey[0] == '\\') return false;
  std::string path(subKey);
  if (path.back() == '\\') path.pop_back();
  parts = splitPath(path);
  return true;
}

HKEY handOut(const RegKey& key) {
  auto* opened = new RegKey(key);
  std::lock_guard<std::mutex> guard(g_handleLock);
  g_openKeys.insert(opened);
  return reinterpret_cast<HKEY>(opened);
}

// Reads the file, runs `change` on the node of `key`'s path in it (created on the way) and
// writes the file back; then the same change on the handle's own copy, so that it reads its
// write. Writes go to the current user's tree only.
template <typename Change>
LONG changeStored(HKEY key, Change change) {
  RegKey resolved;
  if (!resolve(key, resolved)) return ERROR_INVALID_HANDLE;
  if (resolved.root != RegRoot::CurrentUser) return ERROR_ACCESS_DENIED;
  std::lock_guard<std::mutex> guard(g_fileLock);
  std::shared_ptr<RegTree> fresh = loadTree();
  RegNode* node = makeChildren(&rootNode(*fresh, resolved.root), resolved.path, 0, nullptr);
  if (node == nullptr) return ERROR_BAD_PATHNAME;
  const LONG rc = change(*node);
  if (rc != ERROR_SUCCESS) return rc;
  if (!storeTree(*fresh)) return ERROR_WRITE_FAULT;
  if (!isPredefined(key)) change(*resolved.node);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegKey base;
  if (!resolve(key, base)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (!subKeyParts(subKey, parts)) return ERROR_BAD_PATHNAME;
  for (const std::string& part : parts) {
    base.node = part.empty() ? nullptr : findChild(base.node, part);
    if (base.node == nullptr) return ERROR_FILE_NOT_FOUND;
    base.path.push_back(part);
  }
  *result = handOut(base);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition) {
  if (result == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegKey base;
  if (!resolve(key, base)) return ERROR_INVALID_HANDLE;
  std::vector<std::string> parts;
  if (!subKeyParts(subKey, parts)) return ERROR_BAD_PATHNAME;
  for (const std::string& part : parts) {
    if (part.empty()) return ERROR_BAD_PATHNAME;
  }
  if (base.root != RegRoot::CurrentUser) return ERROR_ACCESS_DENIED;
  bool created = false;
  {
    std::lock_guard<std::mutex> guard(g_fileLock);
    std::shared_ptr<RegTree> fresh = loadTree();
    std::vector<std::string> full = base.path;
    full.insert(full.end(), parts.begin(), parts.end());
    RegNode* node = makeChildren(&rootNode(*fresh, base.root), full, 0, &created);
    if (node == nullptr) return ERROR_BAD_PATHNAME;
    if (created && !storeTree(*fresh)) return ERROR_WRITE_FAULT;
    // The new handle reads the tree as it now stands.
    base.tree = fresh;
    base.node = node;
    base.path = full;
  }
  if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = handOut(base);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
  if (reserved != 0 || (data == nullptr && dataSize != 0)) return ERROR_INVALID_PARAMETER;
  RegValue value;
  value.name = valueName != nullptr ? valueName : "";
  value.type = type;
  if (dataSize != 0) value.data.assign(data, data + dataSize);
  if (type == REG_SZ) {
    auto zero = std::find(value.data.begin(), value.data.end(), BYTE{0});
    if (zero != value.data.end() && zero + 1 != value.data.end()) return ERROR_NOT_SUPPORTED;
    if (std::find_if(value.data.begin(), zero, [](BYTE b) { return b == '\n' || b == '\r'; }) != zero) {
      return ERROR_NOT_SUPPORTED;
    }
    if (zero == value.data.end()) value.data.push_back(0);
  } else if (type != REG_BINARY) {
    return ERROR_NOT_SUPPORTED;
  }
  if (value.name.find_first_of("=\n\r") != std::string::npos || value.name == "@") return ERROR_NOT_SUPPORTED;
  return changeStored(key, [&](RegNode& node) {
    auto same = std::find_if(node.values.begin(), node.values.end(),
                             [&](const RegValue& v) { return sameName(v.name, value.name); });
    if (same != node.values.end()) {
      *same = value;
    } else {
      node.values.push_back(value);
    }
    return static_cast<LONG>(ERROR_SUCCESS);
  });
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
  const std::string name = valueName != nullptr ? valueName : "";
  return changeStored(key, [&](RegNode& node) {
    auto same = std::find_if(node.values.begin(), node.values.end(),
                             [&](const RegValue& v) { return sameName(v.name, name); });
    if (same == node.values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    node.values.erase(same);
    return static_cast<LONG>(ERROR_SUCCESS);
  });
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
  if (isPredefined(key)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(g_handleLock);
  auto found = g_openKeys.find(reinterpret_cast<RegKey*>(key));
  if (found == g_openKeys.end()) return ERROR_INVALID_HANDLE;
  delete *found;
  g_openKeys.erase(found);
  return ERROR_SUCCESS;
}
