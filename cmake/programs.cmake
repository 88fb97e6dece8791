# The program folders and the programs each builds, in build order: the one
# list of them, and of what each program's code and tests need to know of it.
# A new program is one tarvex_program line here (and its folder's
# CMakeLists.txt); what else names the programs is made from this list or
# checked against it:
# - the build adds each folder and checks that it builds the programs named
#   here, and installs and packages them with their manual pages;
# - common/program_list.h, generated from STREAM, is the table of programs
#   and their own message streams: a name the list lacks, given where a
#   program names itself (common::ProgramHelp, common::SetProgramName), does
#   not build;
# - the in-process rerun test (tests/inprocess/) includes HEADER, links
#   LIBRARY and runs RUN and RESET, and fails when a program has no case;
# - the layer check (tests/check_includes.sh) learns the program folders
#   from the tarvex_program lines; layers/programs_are_documented holds each
#   program to its manual page, its README section and the package
#   description; layers/program_tables_follow_the_list holds the hand-kept
#   tables of the tests and the demo to the list (tests/check_program_tables.sh).
#
# tarvex_program(<folder> <program> STREAM stdout|stderr
#                RUN <run procedure> [RESET <reset procedure>] HEADER <header> [LIBRARY <library>])
#   <program>, built in <folder>/, whose own messages (common::Fail) go to
#   STREAM; RUN is its int RunX(int argc, char** argv), RESET the procedure
#   that puts its state back (none for a program that keeps none), HEADER
#   declares both and LIBRARY (tarvex_<folder> unless named) holds them.
#   [USES <folder>...]: program folders whose headers this folder's code may
#   include (the layer check allows those alone); their libraries are its own
#   folder's to link.
# tarvex_program(<folder> <program> STREAM stdout|stderr RERUN_AS <program>)
#   a program that the in-process tests cannot run (Fetlar needs a printer
#   port); the program named stands in for it.
# Each call adds the folder to TARVEX_PROGRAM_FOLDERS (once), the program to
# TARVEX_PROGRAMS and TARVEX_PROGRAMS_OF_<folder>, and sets
# TARVEX_PROGRAM_<program>_<keyword> for each keyword given (LIBRARY with RUN,
# its default filled in).
set(TARVEX_PROGRAM_FOLDERS)
set(TARVEX_PROGRAMS)
macro(tarvex_program folder program)
  cmake_parse_arguments(tarvex_arg "" "STREAM;RUN;RESET;HEADER;LIBRARY;RERUN_AS" "USES" ${ARGN})
  if(tarvex_arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "cmake/programs.cmake: ${program}: unknown arguments ${tarvex_arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT tarvex_arg_STREAM MATCHES "^(stdout|stderr)$")
    message(FATAL_ERROR "cmake/programs.cmake: ${program} needs STREAM stdout or STREAM stderr")
  endif()
  if(tarvex_arg_RERUN_AS)
    if(tarvex_arg_RUN OR tarvex_arg_RESET OR tarvex_arg_HEADER OR tarvex_arg_LIBRARY)
      message(FATAL_ERROR "cmake/programs.cmake: ${program} is run as ${tarvex_arg_RERUN_AS}: "
                          "RUN, RESET, HEADER and LIBRARY are that program's")
    endif()
  elseif(NOT tarvex_arg_RUN OR NOT tarvex_arg_HEADER)
    message(FATAL_ERROR "cmake/programs.cmake: ${program} needs RUN and HEADER (or RERUN_AS)")
  elseif(NOT tarvex_arg_LIBRARY)
    set(tarvex_arg_LIBRARY tarvex_${folder})
  endif()
  if(NOT ${folder} IN_LIST TARVEX_PROGRAM_FOLDERS)
    list(APPEND TARVEX_PROGRAM_FOLDERS ${folder})
  endif()
  list(APPEND TARVEX_PROGRAMS ${program})
  list(APPEND TARVEX_PROGRAMS_OF_${folder} ${program})
  foreach(tarvex_keyword STREAM RUN RESET HEADER LIBRARY RERUN_AS)
    set(TARVEX_PROGRAM_${program}_${tarvex_keyword} ${tarvex_arg_${tarvex_keyword}})
  endforeach()
endmacro()

tarvex_program(microasm Brevik STREAM stderr
               RUN microasm::RunBrevik RESET asmcore::ResetCore HEADER microasm/microcode.h)
tarvex_program(progasm Tolvo STREAM stderr
               RUN progasm::RunTolvo RESET asmcore::ResetCore HEADER progasm/program.h)
tarvex_program(romimage Splitro STREAM stdout
               RUN romimage::RunSplitro RESET romimage::ResetSplitro HEADER romimage/splitro.h)
tarvex_program(funcrom Tabgen STREAM stdout
               RUN funcrom::RunTabgen RESET funcrom::ResetTabgen HEADER funcrom/tabgen.h)
tarvex_program(downloader Fetlar STREAM stdout RERUN_AS FetlarSim)
tarvex_program(downloader FetlarSim STREAM stderr
               RUN fetlar::RunFetlarSim RESET fetlar::ResetFetlarSim HEADER downloader/sim_board.h
               LIBRARY tarvex_downloader_sim)
tarvex_program(fractal Orvid STREAM stdout
               RUN fractal::RunOrvid RESET fractal::ResetOrvid HEADER fractal/orvid.h)
tarvex_program(loadimage hex2load STREAM stdout
               RUN loadimage::RunHex2Load RESET loadimage::ResetHex2Load HEADER loadimage/hex2load.h)
tarvex_program(romcheck romcheck STREAM stderr
               RUN romcheck::RunRomcheck HEADER romcheck/romcheck.h)
tarvex_program(tolvodis tolvodis STREAM stderr
               RUN tolvodis::RunTolvodis RESET tolvodis::ResetTolvodis HEADER tolvodis/tolvodis.h)
tarvex_program(langserver tarvex-ls STREAM stderr
               RUN langserver::RunTarvexLs RESET langserver::ResetTarvexLs HEADER langserver/tarvex_ls.h
               USES progasm microasm funcrom)
