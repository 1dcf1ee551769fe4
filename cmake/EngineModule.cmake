# Helpers that make every module of the engine a library whose object files reach the
# program whole, so that the static initialisers that link the module's records into the
# kernel's lists are never dropped by the linker.

set_property(GLOBAL PROPERTY ENGINE_MODULES "")
set_property(GLOBAL PROPERTY ENGINE_MODULE_LAYERS "")

# The module glue's shared steps (engine/shared/*.cpp): they keep no per-module state, so one
# copy serves every module of the program.
file(GLOB ENGINE_SHARED_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/shared/*.cpp")
add_library(engine_shared OBJECT ${ENGINE_SHARED_SOURCES})
target_include_directories(engine_shared PUBLIC "${PROJECT_SOURCE_DIR}/engine")
target_link_libraries(engine_shared PUBLIC engine_kernel)

# engine_module(<name> [USES <module> ...] [DIRS <directory> ...] [SOURCES ...] [LIBS ...])
# Makes the OBJECT library engine_mod_<name>. USES names the other modules this one builds on
# (includes their headers, imports their exports); the layer check holds the module's includes
# to that list. DIRS names further directories whose files belong to the module (a module whose
# units lie beside another module's, as the scene classes' server parts do); the most specific
# directory decides a file's module. Without SOURCES every .cpp below the calling directory is
# taken.
function(engine_module name)
  cmake_parse_arguments(ARG "" "" "USES;DIRS;SOURCES;LIBS" ${ARGN})
  file(RELATIVE_PATH dir "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  foreach(extra IN LISTS ARG_DIRS)
    get_filename_component(extra "${extra}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH extra "${PROJECT_SOURCE_DIR}" "${extra}")
    string(APPEND dir ",${extra}")
  endforeach()
  string(JOIN "," uses ${ARG_USES})
  set_property(GLOBAL APPEND PROPERTY ENGINE_MODULE_LAYERS "${name} ${dir} ${uses}")
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  # A module directory without sources yet (being written) adds nothing.
  if(NOT ARG_SOURCES)
    return()
  endif()
  set(target engine_mod_${name})
  add_library(${target} OBJECT ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/engine")
  target_link_libraries(${target} PUBLIC engine_kernel ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY ENGINE_MODULES ${target})
endfunction()

# engine_class_parts(<dirs var> <sources var> <parts>): a module's parts of the scene classes, the
# folders below engine/modules/vr/classes whose name <parts> matches whole (an alternation such as
# "gl|bsd"), and the .cpp files straight in them; for the DIRS and SOURCES of engine_module.
function(engine_class_parts dirs_var sources_var parts)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/engine/modules/vr/classes/*")
  set(dirs ${entries})
  list(FILTER dirs INCLUDE REGEX "/(${parts})$")
  set(sources ${entries})
  list(FILTER sources INCLUDE REGEX "/(${parts})/[^/]*\\.cpp$")
  set(${dirs_var} ${dirs} PARENT_SCOPE)
  set(${sources_var} ${sources} PARENT_SCOPE)
endfunction()

# engine_link_all(<target>): links the platform layer, the kernel, the module glue and every
# module that was declared so far into <target>, as object files.
function(engine_link_all target)
  get_property(mods GLOBAL PROPERTY ENGINE_MODULES)
  target_link_libraries(${target} PRIVATE engine_platform engine_kernel engine_shared ${mods})
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
endfunction()

# engine_write_layers(<file>): writes one line per declared module, "<name> <directories,
# comma-separated> <used modules, comma-separated>", for the layer check.
function(engine_write_layers file)
  get_property(lines GLOBAL PROPERTY ENGINE_MODULE_LAYERS)
  list(SORT lines)
  string(JOIN "\n" text ${lines})
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}\n" @ONLY)
endfunction()
