# version.cmake -- writes the version header: the project's version and, when built from a
# git checkout, the commit.  Run at every build (cmake -P), so the commit never goes stale;
# the file is rewritten only when its text changes, so nothing rebuilds without need.
# In: VERSION, SOURCE_DIR, OUT.
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(commit "")
  endif()
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
    OUTPUT_VARIABLE dirty OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commit AND dirty)
    set(commit "${commit}-modified")
  endif()
endif()
if(commit)
  set(text "${VERSION} (git ${commit})")
else()
  set(text "${VERSION}")
endif()
set(content "// grapher_version.h -- written by the build (cmake/version.cmake); do not edit.
#pragma once
#define GRAPHER_VERSION \"${VERSION}\"
#define GRAPHER_VERSION_TEXT \"${text}\"
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
