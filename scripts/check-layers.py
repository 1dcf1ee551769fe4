#!/usr/bin/env python3
"""The layer check: every include and import of the engine follows the dependency direction.

Layers, lowest first: engine/platform/ (no engine header), engine/kernel/ and the program's entry
(the platform layer), engine/shared/ (the kernel), engine/modules/<name>/ (kernel, glue and the
modules it declares with USES in its CMakeLists.txt; a module may own further directories, DIRS,
and the most specific directory decides a file's module). The setup program, engine/Install/, stands
beside them on the platform layer alone: nothing of the kernel, the glue or the modules. A file
fails the check when it includes
  - a header of a higher layer, or of a module its module does not declare;
  - another unit's internal header ("internal.h" or "*_internal.h"): a unit is the folder below
    engine/kernel/, engine/platform/ or engine/modules/ that holds the header;
  - outside engine/platform/, an operating-system or library header: only the C++ standard
    library (the C headers in both spellings included) and the compiler's own intrinsic and
    sanitizer headers are taken, and in the modules that call OpenGL themselves ("opengl" and
    "glclient") the OpenGL and GLU headers;
  - from a module, a platform header, but the opengl module's of the platform units gl, which
    makes the contexts of its window, and font, which its texture fonts are made from, the
    winmp3 module's of the platform unit mp3, its decoder, and the wintext module's of the
    platform unit font, the faces its window draws with,
    and the video module's of the platform unit avi, its video files;
and a module fails when it imports an export of a module it does not declare, declares a module
that does not exist, or takes part in a cycle of declarations.

Usage: check-layers.py --root <source tree> --modules <modules.txt written by CMake>
Exit code 0 when the tree passes, 1 with one line per breach otherwise.
"""
import argparse
import os
import re
import sys

STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
condition_variable coroutine deque exception execution expected filesystem format forward_list
fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread
tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version
cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h signal.h
stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h
""".split())
# The compiler's own headers: processor intrinsics and the sanitizers' interfaces.
COMPILER_HEADER = re.compile(r"^(?:[a-z0-9]*intrin\.h|sanitizer/[a-z_]+\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
EXPORT = re.compile(r'MODULE_EXPORT\(\s*(\w+)\s*\)|MODULE_EXPORT_AS\(\s*"([^"]+)"')
IMPORT = re.compile(r"MODULE_IMPORT\(\s*(\w+)\s*\)")
SOURCE_ENDINGS = (".cpp", ".h", ".inc")
# The modules that call OpenGL 1.1 and GLU themselves, and the headers that gives them.
GL_MODULES = {"opengl", "glclient"}
GL_HEADERS = {"GL/gl.h", "GL/glext.h", "GL/glu.h"}
# The platform units that a module reaches itself (all other platform code is the kernel's).
MODULE_PLATFORM_UNITS = {
    "opengl": {"engine/platform/gl", "engine/platform/font"},
    "glclient": {"engine/platform/font", "engine/platform/avi"},
    "winmp3": {"engine/platform/mp3"},
    "wintext": {"engine/platform/font"},
    "video": {"engine/platform/avi"},
}


def read_modules(path):
    """name -> ([directories below the root], [used modules])"""
    modules = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            uses = parts[2].split(",") if len(parts) > 2 and parts[2] else []
            modules[parts[0]] = (parts[1].split(","), uses)
    return modules


def layer_of(rel, module_dirs):
    """The layer of a path below the root: ("platform"|"kernel"|"shared"|"program"|"install",
    None) or ("module", name); None outside every layer."""
    if rel.startswith("engine/Install/"):
        return ("install", None)
    if rel.startswith("engine/platform/"):
        return ("platform", None)
    if rel.startswith("engine/kernel/"):
        return ("kernel", None)
    if rel.startswith("engine/shared/"):
        return ("shared", None)
    for directory, name in module_dirs:
        if rel.startswith(directory + "/"):
            return ("module", name)
    if rel.startswith("engine/") and rel.count("/") == 1:
        return ("program", None)
    return None


def unit_of(rel):
    """The unit folder of an engine path: engine/<layer>/<unit> (the layer itself for files
    directly in it)."""
    parts = rel.split("/")
    return "/".join(parts[:3]) if len(parts) > 3 else "/".join(parts[:2])


def is_internal(rel):
    base = os.path.basename(rel)
    return base == "internal.h" or base.endswith("_internal.h")


def may_include(layer, target, modules):
    """Why the layer may not include the target layer, or None when it may."""
    kind, name = layer
    tkind, tname = target
    allowed = {
        "platform": {"platform"},
        "kernel": {"platform", "kernel"},
        "program": {"platform", "kernel"},
        "install": {"platform", "install"},
        "shared": {"kernel", "shared"},
        "module": {"kernel", "shared", "module"},
    }[kind]
    if tkind not in allowed:
        return {
            "platform": "the platform layer includes no engine header",
            "kernel": "the kernel includes only the platform layer",
            "program": "the program's entry includes only the kernel and the platform layer",
            "install": "the setup program includes only the platform layer",
            "shared": "the module glue includes only the kernel",
            "module": "a module includes only the kernel, the module glue and the modules it declares",
        }[kind]
    if kind == "module" and tkind == "module" and tname != name and tname not in modules[name][1]:
        return "module %s does not declare module %s (USES in its CMakeLists.txt)" % (name, tname)
    return None


def check(root, modules):
    breaches = []
    module_dirs = sorted(((d, n) for n, (dirs, _) in modules.items() for d in dirs), key=lambda p: -len(p[0]))
    for name, (_, uses) in sorted(modules.items()):
        for used in uses:
            if used not in modules:
                breaches.append("module %s: declares unknown module %s" % (name, used))
    # Cycles among the declarations: a module may not reach itself.
    for name in sorted(modules):
        seen, todo = set(), list(modules[name][1])
        while todo:
            used = todo.pop()
            if used == name:
                breaches.append("module %s: its declared modules lead back to it" % name)
                break
            if used in seen or used not in modules:
                continue
            seen.add(used)
            todo.extend(modules[used][1])

    exports = {}  # exported name -> module
    imports = []  # (file, line, module, imported name)
    for base, dirs, files in os.walk(os.path.join(root, "engine")):
        dirs.sort()
        for file in sorted(files):
            if not file.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(base, file)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            layer = layer_of(rel, module_dirs)
            if layer is None:
                breaches.append("%s: outside every layer (not a declared module)" % rel)
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().split("\n")
            for number, text in enumerate(lines, 1):
                m = INCLUDE.match(text)
                if m:
                    why = check_include(rel, layer, m.group(1), m.group(2), modules, module_dirs)
                    if why:
                        breaches.append("%s:%d: includes %s%s%s: %s" % (
                            rel, number, m.group(1), m.group(2), ">" if m.group(1) == "<" else '"', why))
                if layer[0] != "module":
                    continue
                for e in EXPORT.finditer(text):
                    exports[e.group(1) or e.group(2)] = layer[1]
                for i in IMPORT.finditer(text):
                    imports.append((rel, number, layer[1], i.group(1)))
    for rel, number, name, symbol in imports:
        owner = exports.get(symbol)
        if owner is not None and owner != name and owner not in modules[name][1]:
            breaches.append("%s:%d: imports %s of module %s, which module %s does not declare" % (
                rel, number, symbol, owner, name))
    return breaches


def check_include(rel, layer, bracket, header, modules, module_dirs):
    if bracket == "<":
        if layer[0] == "platform":
            return None
        if header in STANDARD_HEADERS or COMPILER_HEADER.match(header):
            return None
        if layer[0] == "module" and layer[1] in GL_MODULES and header in GL_HEADERS:
            return None
        return "operating-system and library headers belong to engine/platform/"
    target_rel = "engine/" + header
    target = layer_of(target_rel, module_dirs)
    if target is None or target[0] == "program":
        return "not a header of any layer"
    if (layer[0] == "module" and target[0] == "platform" and not is_internal(target_rel)
            and unit_of(target_rel) in MODULE_PLATFORM_UNITS.get(layer[1], ())):
        return None
    why = may_include(layer, target, modules)
    if why:
        return why
    if is_internal(target_rel) and unit_of(target_rel) != unit_of(rel) and not (
            target[0] == "module" and target == layer):
        return "internal header of another unit"
    return None


def main():
    parser = argparse.ArgumentParser(description="Checks the engine's dependency direction.")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--modules", required=True, help="modules.txt written by CMake")
    args = parser.parse_args()
    breaches = check(args.root, read_modules(args.modules))
    for line in breaches:
        print(line)
    if breaches:
        print("layer check: %d breach%s" % (len(breaches), "" if len(breaches) == 1 else "es"))
        return 1
    print("layer check: no breach")
    return 0


if __name__ == "__main__":
    sys.exit(main())
