# The program folders and the programs each builds, in build order: the one
# list of them. The build adds each folder, checks that it builds the
# programs named here, and installs and packages them with their manual
# pages; the layer check (tests/check_includes.sh) learns the program folders
# from it, and layers/programs_are_documented holds each program to its
# manual page, its README section and the package description.
#
# tarvex_program_folder(<folder> <program>...) adds a folder to
# TARVEX_PROGRAM_FOLDERS, its programs to TARVEX_PROGRAMS and to
# TARVEX_PROGRAMS_OF_<folder>.
set(TARVEX_PROGRAM_FOLDERS)
set(TARVEX_PROGRAMS)
macro(tarvex_program_folder folder)
  list(APPEND TARVEX_PROGRAM_FOLDERS ${folder})
  list(APPEND TARVEX_PROGRAMS ${ARGN})
  set(TARVEX_PROGRAMS_OF_${folder} ${ARGN})
endmacro()

tarvex_program_folder(microasm Brevik)
tarvex_program_folder(progasm Tolvo)
tarvex_program_folder(romimage Splitro)
tarvex_program_folder(funcrom Tabgen)
tarvex_program_folder(downloader Fetlar FetlarSim)
tarvex_program_folder(fractal Orvid)
tarvex_program_folder(loadimage hex2load)
tarvex_program_folder(romcheck romcheck)
tarvex_program_folder(tolvodis tolvodis)
