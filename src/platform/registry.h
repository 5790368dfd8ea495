// The registry store: string values under keys such as "Software\Quillfen\VLMR_DVD", kept in a
// small key-value text file (UTF-8) under $XDG_CONFIG_HOME/velmora/registry (~/.config when the
// variable is unset). VELMORA_REGISTRY_FILE, or SetRegistryFilePath, names another file.
//
// File form, one value a line; key and value names match without regard to ASCII case; a value
// runs from the first "=" to the end of its line:
//   [Software\Quillfen\VLMR_DVD]
//   DataDir=/home/player/game
//   SaveDir=/home/player/saves
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class IRegistryStore {
 public:
  virtual ~IRegistryStore() = default;
  // 0 read, 1 the key or the value is missing.
  virtual int32_t ReadString(std::string_view key, std::string_view name, std::string& value) = 0;
  // 0 written, 1 a name or value that the store cannot hold (line breaks, "]" or "=" in names),
  // 2 the store could not be written.
  virtual int32_t WriteString(std::string_view key, std::string_view name, std::string_view value) = 0;
};

// The file-backed store. Each call reads (or rewrites) the file, so edits made while the program
// runs are seen; a missing or unreadable file holds no values.
class CFileRegistryStore : public IRegistryStore {
 public:
  explicit CFileRegistryStore(std::string path) : path_(std::move(path)) {}
  int32_t ReadString(std::string_view key, std::string_view name, std::string& value) override;
  int32_t WriteString(std::string_view key, std::string_view name, std::string_view value) override;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A store in memory (tests).
class CMemoryRegistryStore : public IRegistryStore {
 public:
  int32_t ReadString(std::string_view key, std::string_view name, std::string& value) override;
  int32_t WriteString(std::string_view key, std::string_view name, std::string_view value) override;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// The default file: VELMORA_REGISTRY_FILE, else $XDG_CONFIG_HOME/velmora/registry, else
// $HOME/.config/velmora/registry.
std::string DefaultRegistryFilePath();
// The store the program reads through: set explicitly, else a file store at the path set by
// SetRegistryFilePath, else at DefaultRegistryFilePath().
std::shared_ptr<IRegistryStore> GetRegistryStore();
// nullptr returns to the file store.
void SetRegistryStore(std::shared_ptr<IRegistryStore> store);
// An empty path returns to the default file.
void SetRegistryFilePath(std::string path);
std::string GetRegistryFilePath();

// Through GetRegistryStore().
int32_t RegistryReadString(std::string_view key, std::string_view name, std::string& value);
int32_t RegistryWriteString(std::string_view key, std::string_view name, std::string_view value);

}  // namespace velmora
