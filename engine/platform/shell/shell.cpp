// The desktop shell over the XDG base-directory and desktop-entry conventions: places from the
// environment and user-dirs.dirs, desktop entries written whole and renamed into place, fonts
// checked with fontconfig and linked into the user's font folder, helpers started with
// posix_spawn from an argument vector (never through a shell).
#include "platform/shell/shell.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern char **environ;

namespace {

bool IsAbsolute(const char *path) { return path && path[0] == '/'; }

// The user's home directory: $HOME, else the password database's entry.
bool HomeDirectory(std::string *home) {
  const char *env = std::getenv("HOME");
  if (IsAbsolute(env)) {
    *home = env;
    return true;
  }
  std::vector<char> buffer(16384);
  struct passwd entry, *found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !IsAbsolute(found->pw_dir))
    return false;
  *home = found->pw_dir;
  return true;
}

// An XDG base directory: the variable when it holds an absolute path (others are ignored, as the
// convention says), else the home directory and the fallback.
bool BaseDirectory(const char *variable, const char *fallback, std::string *path) {
  const char *env = std::getenv(variable);
  if (IsAbsolute(env)) {
    *path = env;
    return true;
  }
  std::string home;
  if (!HomeDirectory(&home)) return false;
  *path = home + fallback;
  return true;
}

bool DataHome(std::string *path) { return BaseDirectory("XDG_DATA_HOME", "/.local/share", path); }

// The path made absolute against the working directory.
std::string Absolute(const char *path) {
  if (IsAbsolute(path)) return path;
  char *cwd = getcwd(nullptr, 0);
  std::string result = cwd ? std::string(cwd) + "/" + path : std::string(path);
  std::free(cwd);
  return result;
}

// Makes every missing directory of the path: false when it is then no directory.
bool MakePath(const std::string &path) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file as xdg-user-dirs writes it: a double-quoted
// path that is absolute or begins with "$HOME", backslash escapes allowed. False when the file
// has no such line.
bool ReadDesktopSetting(const std::string &file, const std::string &home, std::string *path) {
  std::FILE *stream = std::fopen(file.c_str(), "re");
  if (!stream) return false;
  static const char key[] = "XDG_DESKTOP_DIR";
  bool found = false;
  std::string line;
  int c;
  do {
    c = std::fgetc(stream);
    if (c != '\n' && c != EOF) {
      line.push_back((char)c);
      continue;
    }
    const char *p = line.c_str();
    while (*p == ' ' || *p == '\t') p++;
    if (std::strncmp(p, key, sizeof key - 1) == 0) {
      p += sizeof key - 1;
      while (*p == ' ' || *p == '\t') p++;
      if (*p == '=') {
        p++;
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '"') {
          p++;
          std::string value;
          if (std::strncmp(p, "$HOME", 5) == 0 && (p[5] == '/' || p[5] == '"')) {
            value = home;
            p += 5;
          } else if (*p != '/') {
            p = "";  // neither absolute nor below the home directory: not taken
          }
          for (; *p && *p != '"'; p++) {
            if (*p == '\\' && p[1]) p++;
            value.push_back(*p);
          }
          if (*p == '"') {
            while (value.size() > 1 && value.back() == '/') value.pop_back();
            *path = value;
            found = true;  // the last line of the key counts, as when the shell reads the file
          }
        }
      }
    }
    line.clear();
  } while (c != EOF);
  std::fclose(stream);
  return found;
}

// A desktop entry's string value: backslashes, line ends and tabs escaped, a leading blank kept.
std::string EntryString(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && i == 0) out += "\\s";
    else out.push_back(c);
  }
  return out;
}

// One argument of an Exec line: quoted, with the characters that the quoting reserves and the
// percent sign of field codes escaped. The result is still to be written as a string value.
std::string ExecArgument(const std::string &argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// The name a shortcut file shows: its base name without ".desktop".
std::string EntryName(const std::string &file) {
  size_t slash = file.rfind('/');
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  static const std::string suffix = ".desktop";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    name.resize(name.size() - suffix.size());
  return name;
}

// Writes the text as the file, whole or not at all: into a new file beside it, then renamed over
// it, so that no link at the file's name is followed; marked executable, as desktops ask of
// entries they start.
bool WriteEntryFile(const std::string &file, const std::string &text) {
  std::string temporary = file + ".XXXXXX";
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += (size_t)n;
  }
  ok = fchmod(fd, 0755) == 0 && ok;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// Waits for a child at most the seconds, then ends it.
void WaitBounded(pid_t pid, int seconds) {
  const timespec step = {0, 10 * 1000 * 1000};
  for (int i = 0; i < seconds * 100; i++) {
    pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    nanosleep(&step, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Starts the program (looked up on PATH) with the arguments; the child's id, or -1.
pid_t Start(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

}  // namespace

uint32_t PLAT_GetProgramFilesDirectory(std::string *path) {
  if (!path) return 0;
  if (geteuid() == 0) {
    *path = "/opt";
    return 1;
  }
  return DataHome(path);
}

uint32_t PLAT_GetShellFolder(uint32_t folder, std::string *path) {
  if (!path) return 0;
  std::string place;
  if (folder == PLAT_FolderDesktop) {
    std::string home, config;
    if (!HomeDirectory(&home) || !BaseDirectory("XDG_CONFIG_HOME", "/.config", &config)) return 0;
    if (!ReadDesktopSetting(config + "/user-dirs.dirs", home, &place)) place = home + "/Desktop";
  } else if (folder == PLAT_FolderPrograms) {
    if (!DataHome(&place)) return 0;
    place += "/applications";
  } else {
    return 0;
  }
  if (!MakePath(place)) return 0;
  *path = place;
  return 1;
}

uint32_t PLAT_CreateShellLink(const char *file, const char *target, const char *arguments,
                              const char *workingDirectory) {
  if (!file || !target) return 0;
  // A document is opened by its default application; a program (or a target not there yet)
  // is started itself.
  std::string exec;
  struct stat st;
  if (stat(target, &st) == 0 && !(S_ISREG(st.st_mode) && access(target, X_OK) == 0))
    exec = "xdg-open " + ExecArgument(Absolute(target));
  else
    exec = ExecArgument(Absolute(target));
  if (arguments && *arguments) exec += std::string(" ") + arguments;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryString(EntryName(file)) +
                     "\nExec=" + EntryString(exec) + "\n";
  if (workingDirectory && *workingDirectory) text += "Path=" + EntryString(Absolute(workingDirectory)) + "\n";
  return WriteEntryFile(file, text);
}

uint32_t PLAT_CreateInternetShortcut(const char *file, const char *address) {
  if (!file || !address) return 0;
  std::string text = "[Desktop Entry]\nType=Link\nName=" + EntryString(EntryName(file)) +
                     "\nURL=" + EntryString(address) + "\n";
  return WriteEntryFile(file, text);
}

uint32_t PLAT_InstallFont(const char *fontFile) {
  if (!fontFile) return 0;
  int faces = 0;
  FcPattern *pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8 *>(fontFile), 0, nullptr, &faces);
  if (!pattern) return 0;
  FcPatternDestroy(pattern);

  std::string fonts;
  if (!DataHome(&fonts)) return 0;
  fonts += "/fonts";
  if (!MakePath(fonts)) return 0;
  std::string source = Absolute(fontFile);
  size_t slash = source.rfind('/');
  std::string link = fonts + "/" + source.substr(slash + 1);
  // A link of that name (an earlier installation's) is replaced; any other file is left alone.
  struct stat st;
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return 0;
  std::string temporary;
  for (unsigned attempt = 0;; attempt++) {
    temporary = link + "." + std::to_string(getpid()) + "." + std::to_string(attempt);
    if (symlink(source.c_str(), temporary.c_str()) == 0) break;
    if (errno != EEXIST || attempt > 100) return 0;
  }
  if (rename(temporary.c_str(), link.c_str()) != 0) {
    unlink(temporary.c_str());
    return 0;
  }
  // The cache brings the new font to every program at once; without the tool they find it at
  // their next scan of the folder.
  pid_t pid = Start({"fc-cache", fonts});
  if (pid > 0) WaitBounded(pid, 120);
  return 1;
}

uint32_t PLAT_OpenDocument(const char *path) {
  if (!path) return 0;
  pid_t pid = Start({"xdg-open", Absolute(path)});
  if (pid < 0) return 0;
  // Not waited for; its end is collected aside so that it leaves no zombie behind.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 1;
}

uint32_t PLAT_GetFreeDiskBytes(const char *directory, uint64_t *bytes) {
  if (!directory || !bytes) return 0;
  struct statvfs vfs;
  if (statvfs(directory, &vfs) != 0) return 0;
  *bytes = (uint64_t)vfs.f_bavail * (uint64_t)vfs.f_frsize;
  return 1;
}

namespace {

// File-system types that hold no local disk's data.
const char *const NonDiskTypes[] = {
    "proc", "sysfs", "devtmpfs", "tmpfs", "ramfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs",
    "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc",
    "efivarfs", "rpc_pipefs", "nsfs", "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "ceph",
    "glusterfs", "fuse.sshfs", "fuse.gvfsd-fuse", "fuse.portal", "iso9660", "udf"};

// A mount table field with its octal escapes (\040 for a space) decoded.
std::string Unescape(const std::string &field) {
  std::string out;
  for (size_t i = 0; i < field.size(); i++) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      out.push_back((char)((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// A block device whose medium can be taken out (its own flag, or its disk's for a partition).
bool IsRemovableDevice(const std::string &source) {
  if (source.compare(0, 5, "/dev/") != 0) return false;
  char resolved[PATH_MAX];
  if (!realpath(source.c_str(), resolved)) return false;
  const char *name = std::strrchr(resolved, '/');
  if (!name) return false;
  const std::string block = std::string("/sys/class/block/") + (name + 1);
  for (const std::string &flag : {block + "/removable", block + "/../removable"}) {
    std::FILE *file = std::fopen(flag.c_str(), "r");
    if (!file) continue;
    const int c = std::fgetc(file);
    std::fclose(file);
    return c == '1';
  }
  return false;
}

}  // namespace

uint32_t PLAT_GetNonDiskMountPoints(std::vector<std::string> *mountPoints) {
  std::FILE *table = std::fopen("/proc/self/mountinfo", "r");
  if (!table) return 0;
  mountPoints->clear();
  char *line = nullptr;
  size_t capacity = 0;
  while (getline(&line, &capacity, table) > 0) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::vector<std::string> fields;
    for (char *field = std::strtok(line, " \n"); field; field = std::strtok(nullptr, " \n")) fields.push_back(field);
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") dash++;
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    const std::string &type = fields[dash + 1];
    bool nonDisk = IsRemovableDevice(Unescape(fields[dash + 2]));
    for (const char *kind : NonDiskTypes) nonDisk = nonDisk || type == kind;
    if (nonDisk) mountPoints->push_back(Unescape(fields[4]));
  }
  std::free(line);
  std::fclose(table);
  return 1;
}
