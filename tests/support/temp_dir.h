// A fresh directory below the system's temporary directory for a test, removed with everything in
// it when the object goes; when asked, the working directory while it lives.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class TempDir {
 public:
  enum Mode { Stay, Enter };
  // tag starts the directory's name; Enter makes it the working directory until the object goes.
  explicit TempDir(const std::string &tag = "ormelis", Mode mode = Stay) {
    std::string pattern = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = std::filesystem::canonical(pattern);
    if (mode == Enter) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(dir_);
    }
  }
  ~TempDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  // False when the directory could not be made.
  bool Made() const { return !dir_.empty(); }
  const std::filesystem::path &Dir() const { return dir_; }
  std::filesystem::path operator/(const std::filesystem::path &name) const { return dir_ / name; }
  std::string Path(const std::string &name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_, previous_;
};
