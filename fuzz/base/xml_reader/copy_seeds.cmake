# cmake -DCORPUS=<corpus folder> -DSEEDS=<seed folder> -P copy_seeds.cmake
# Copies every XML document under CORPUS into SEEDS, named <folder>-<file> so names stay apart.
file(MAKE_DIRECTORY ${SEEDS})
file(GLOB_RECURSE files RELATIVE ${CORPUS} ${CORPUS}/*.xml)
foreach(f ${files})
  string(REPLACE "/" "-" flat ${f})
  configure_file(${CORPUS}/${f} ${SEEDS}/${flat} COPYONLY)
endforeach()
list(LENGTH files n)
message(STATUS "fuzz_xml_reader: ${n} seed documents in ${SEEDS}")
