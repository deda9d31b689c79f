# The program under faults of its surroundings: data files that are FIFOs, folders or
# devices, the installed data folder, signals, a closed pipe, tight memory, a terminal.
grapher_test(pc_files_test pc_files_test.cpp)
if(TARGET grapher AND TARGET grapher_assets)
  grapher_test(e2e_faults_test e2e_faults_test.cpp)
  add_dependencies(e2e_faults_test grapher grapher_assets)
endif()
