# Game record, save file and number helpers; free of the engine (logging goes through a sink).
add_library(gh_record_data
  ${CMAKE_CURRENT_LIST_DIR}/game_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/save_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/abbreviation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp)
gh_target(gh_record_data)
gh_link_graph(gh_record_data)
