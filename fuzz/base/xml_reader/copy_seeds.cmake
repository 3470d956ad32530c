# cmake -DCORPUS=<corpus folder> -DOWN=<folder of our own seeds> -DSEEDS=<seed folder> -P copy_seeds.cmake
# Copies every XML document under CORPUS into SEEDS, named <folder>-<file> so names stay apart,
# and the documents of OWN (answers of services the corpus has none of) as they are named.
file(MAKE_DIRECTORY ${SEEDS})
file(GLOB_RECURSE files RELATIVE ${CORPUS} ${CORPUS}/*.xml)
foreach(f ${files})
  string(REPLACE "/" "-" flat ${f})
  configure_file(${CORPUS}/${f} ${SEEDS}/${flat} COPYONLY)
endforeach()
file(GLOB own ${OWN}/*.xml)
foreach(f ${own})
  get_filename_component(name ${f} NAME)
  configure_file(${f} ${SEEDS}/own-${name} COPYONLY)
endforeach()
list(LENGTH files n)
list(LENGTH own m)
message(STATUS "fuzz_xml_reader: ${n} seed documents of the corpus and ${m} of our own in ${SEEDS}")
