# Game record, save file and number helpers; free of the engine (logging goes through a sink).
add_library(gh_core_data
  ${CMAKE_CURRENT_LIST_DIR}/game_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/abbreviation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coins.cpp)
gh_target(gh_core_data)
target_link_libraries(gh_core_data PUBLIC gh_storage)
