# Run as: cmake -DTTL_FILE=<bundle>/dsp.ttl -P FixLv2ScalePoints.cmake
#
# JUCE 7's LV2 manifest helper writes a choice parameter's scale points as normalised values
# (0, 0.2 ... 1) on a parameter whose range is the choice index (0 ... 5), so a host that offers
# the menu selects the wrong entry. This rewrites the k-th scale point of such a parameter to k.
# A manifest that already has index values (JUCE 8) is left as it is.

cmake_minimum_required(VERSION 3.22)

if(NOT EXISTS "${TTL_FILE}")
    message(FATAL_ERROR "no LV2 Turtle file at ${TTL_FILE}")
endif()

file(READ "${TTL_FILE}" ttl)
set(result "")
set(rest "${ttl}")

while(TRUE)
    string(FIND "${rest}" "lv2:scalePoint [" scale_at)
    if(scale_at EQUAL -1)
        break()
    endif()

    string(SUBSTRING "${rest}" 0 ${scale_at} head)
    string(SUBSTRING "${rest}" ${scale_at} -1 tail)

    # The scale points end where the parameter's block does: at the next blank line.
    string(FIND "${tail}" "\n\n" block_end)
    if(block_end EQUAL -1)
        string(LENGTH "${tail}" block_end)
    endif()
    string(SUBSTRING "${tail}" 0 ${block_end} points)
    string(SUBSTRING "${tail}" ${block_end} -1 rest)

    # The parameter's range, from the part of its block before the scale points.
    string(FIND "${head}" "\n\n" block_start REVERSE)
    string(SUBSTRING "${head}" ${block_start} -1 header)
    string(REGEX MATCH "lv2:minimum ([-0-9]+)[ \t\n;]" _ "${header}")
    set(minimum "${CMAKE_MATCH_1}")
    string(REGEX MATCH "lv2:maximum ([-0-9]+)[ \t\n;]" _ "${header}")
    set(maximum "${CMAKE_MATCH_1}")

    string(REGEX MATCHALL "rdf:value [^ ;\n]+" values "${points}")
    list(LENGTH values count)

    if(NOT minimum STREQUAL "" AND NOT maximum STREQUAL "" AND count GREATER 1)
        math(EXPR span "${maximum} - ${minimum}")
        math(EXPR last_index "${count} - 1")
        if(span EQUAL last_index)
            set(fixed "")
            set(remaining "${points}")
            foreach(index RANGE ${last_index})
                string(FIND "${remaining}" "rdf:value " value_at)
                string(SUBSTRING "${remaining}" 0 ${value_at} before)
                string(SUBSTRING "${remaining}" ${value_at} -1 remaining)
                string(REGEX REPLACE "^rdf:value [^ ;\n]+" "" remaining "${remaining}")
                math(EXPR value "${minimum} + ${index}")
                string(APPEND fixed "${before}rdf:value ${value}")
            endforeach()
            set(points "${fixed}${remaining}")
        endif()
    endif()

    string(APPEND result "${head}${points}")
endwhile()

string(APPEND result "${rest}")

if(NOT result STREQUAL ttl)
    file(WRITE "${TTL_FILE}" "${result}")
    message(STATUS "LV2: choice scale points rewritten to index values in ${TTL_FILE}")
endif()
