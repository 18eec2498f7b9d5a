# The allowed graph of libraries: each node names the libraries it may use, and nothing else.
# The game's folders link exactly these (gh_link_graph); the platform's are checked against it.
# tests/layout reads the same nodes and fails on any real symbol dependency (nm) or game include
# that an edge here does not allow. Arrows point down: a node names only nodes above it here.
function(gh_node name)
  set_property(GLOBAL APPEND PROPERTY GH_GRAPH_NODES ${name})
  set_property(GLOBAL PROPERTY GH_GRAPH_DEPS_${name} ${ARGN})
endfunction()

# ---- platform/ --------------------------------------------------------------------------------
gh_node(gh_engine)
gh_node(gh_storage gh_engine)
gh_node(gh_diag)
gh_node(gh_mesh)
gh_node(gh_http_date)
gh_node(gh_net gh_http_date)
gh_node(gh_window gh_engine)
gh_node(gh_ui gh_engine)
gh_node(gh_device gh_engine)
gh_node(gh_audio gh_engine)
gh_node(gh_audio_mixer gh_audio gh_engine)
gh_node(gh_physics gh_engine)
gh_node(gh_render gh_engine gh_mesh gh_ui gh_device)
gh_node(gh_render_gl gh_render gh_engine gh_mesh gh_ui)
gh_node(gh_input gh_engine gh_physics gh_render)
gh_node(gh_input_sdl gh_engine)
gh_node(gh_fracture gh_engine gh_physics)
gh_node(gh_tween gh_engine gh_physics)
gh_node(gh_slicer_geom gh_mesh)
gh_node(gh_slicer gh_slicer_geom gh_engine gh_physics gh_render gh_mesh)

# ---- game/ ------------------------------------------------------------------------------------
gh_node(gh_game_base gh_engine)
gh_node(gh_game_effects gh_engine gh_render gh_ui)
gh_node(gh_wheel_sectors)
gh_node(gh_art gh_wheel_sectors gh_render)
gh_node(gh_record_data gh_storage gh_engine)
gh_node(gh_web_time)
gh_node(gh_time_answer gh_web_time gh_http_date gh_storage)
gh_node(gh_game_record gh_record_data gh_game_base gh_engine gh_storage gh_device gh_ui gh_render)
gh_node(gh_game_dialogs gh_game_base gh_engine gh_ui)
gh_node(gh_game_sound gh_game_record gh_game_base gh_engine gh_audio gh_device)
gh_node(gh_game_ads gh_game_record gh_game_base gh_engine gh_device gh_storage gh_ui)
gh_node(gh_game_links gh_engine gh_device gh_storage)
gh_node(gh_game_loading gh_engine gh_ui)
gh_node(gh_game_dragging gh_game_base gh_engine gh_physics gh_render)
gh_node(gh_game_slots gh_game_dragging gh_game_record gh_game_effects gh_engine gh_render gh_storage)
gh_node(gh_game_machine gh_game_dragging gh_game_record gh_record_data gh_game_ads gh_game_sound
  gh_game_base gh_engine gh_slicer gh_slicer_geom gh_fracture gh_tween gh_physics gh_render gh_ui gh_storage)
gh_node(gh_game_unlocks gh_game_base gh_game_record gh_game_dialogs gh_engine gh_ui)
gh_node(gh_game_shop gh_game_base gh_game_record gh_record_data gh_game_dialogs gh_game_slots gh_game_unlocks
  gh_game_machine gh_game_ads gh_game_sound gh_engine gh_ui)
gh_node(gh_game_stats gh_game_base gh_game_record gh_record_data gh_game_dialogs gh_game_shop gh_game_ads
  gh_game_sound gh_engine gh_ui)
gh_node(gh_game_levels gh_game_base gh_game_record gh_game_shop gh_game_slots gh_game_unlocks gh_game_machine
  gh_game_ads gh_engine gh_ui gh_storage)
gh_node(gh_game_gifts gh_game_record gh_record_data gh_game_base gh_engine gh_ui)
gh_node(gh_game_spinner gh_wheel_sectors gh_game_base gh_game_record gh_record_data gh_game_dialogs gh_game_shop gh_game_slots
  gh_game_unlocks gh_game_stats gh_game_ads gh_game_sound gh_engine gh_ui)
gh_node(gh_game_daily gh_game_base gh_web_time gh_time_answer gh_game_record gh_record_data gh_game_dialogs gh_engine gh_net
  gh_storage gh_ui)
gh_node(gh_game_upgrades gh_game_base gh_game_record gh_record_data gh_game_dialogs gh_game_dragging
  gh_game_slots gh_game_machine gh_game_sound gh_engine gh_render gh_storage gh_ui)
gh_node(gh_game_hint gh_game_base gh_game_record gh_record_data gh_game_dragging gh_game_slots
  gh_engine gh_render gh_ui gh_storage)
gh_node(gh_game_controller gh_game_base gh_game_record gh_game_dialogs gh_game_machine gh_game_levels
  gh_game_shop gh_game_stats gh_game_slots gh_game_gifts gh_game_sound gh_game_ads gh_engine
  gh_audio gh_ui gh_storage)

# ---- scenes/ ----------------------------------------------------------------------------------
gh_node(gh_scenes gh_game_controller gh_game_record gh_record_data gh_game_dialogs gh_game_sound
  gh_game_ads gh_game_links gh_game_loading gh_game_dragging gh_game_slots gh_game_machine
  gh_game_unlocks gh_game_shop gh_game_stats gh_game_levels gh_game_gifts gh_game_spinner
  gh_game_daily gh_game_upgrades gh_game_effects gh_game_hint gh_game_base gh_art gh_engine gh_mesh gh_render gh_physics gh_slicer
  gh_slicer_geom gh_fracture gh_tween gh_ui gh_input gh_audio gh_storage gh_device)

# Links `target` to exactly the nodes its graph node names (INTERFACE for a header-only folder).
function(gh_link_graph target)
  get_property(deps GLOBAL PROPERTY GH_GRAPH_DEPS_${target})
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${deps})
  else()
    target_link_libraries(${target} PRIVATE ${deps})
  endif()
endfunction()
