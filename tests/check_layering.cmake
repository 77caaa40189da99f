# Every folder of the system is a floor and includes only its own headers and
# those of the floors below it; the README's layout table lists them lowest
# first. Run as a test (tests/CMakeLists.txt) or by hand:
#   cmake -DSOURCE_DIR=<checkout> -P tests/check_layering.cmake
# It names every include that runs upwards, into tests/ or bench/, or into a
# folder of the tree that is no floor.
set(floors utils platform NNInference AILayers ui engine product shell filter tools)
# Above every floor: they may include anything, and no floor includes them.
set(above_all tests bench)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
set(faults "")
list(LENGTH floors floor_count)
math(EXPR last "${floor_count} - 1")
foreach(rank RANGE ${last})
  list(GET floors ${rank} floor)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
    ${SOURCE_DIR}/${floor}/*.h ${SOURCE_DIR}/${floor}/*.hpp ${SOURCE_DIR}/${floor}/*.cpp
    ${SOURCE_DIR}/${floor}/*.cc ${SOURCE_DIR}/${floor}/*.c)
  foreach(source ${sources})
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
      list(FIND floors ${target} target_rank)
      list(FIND above_all ${target} above)
      if(target_rank GREATER rank)
        string(APPEND faults "  ${source}: ${line} (${target}/ is above ${floor}/)\n")
      elseif(NOT above EQUAL -1)
        string(APPEND faults "  ${source}: ${line} (${target}/ is above every floor)\n")
      elseif(target_rank EQUAL -1 AND IS_DIRECTORY ${SOURCE_DIR}/${target})
        string(APPEND faults "  ${source}: ${line} (${target}/ is no floor: give it one here and in the README)\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that run upwards:\n${faults}")
endif()
