# The tiled samplers against a plain per-pixel sampler.
rt_test(sample_tiles_tests ${CMAKE_CURRENT_LIST_DIR}/sample_tiles_test.cpp)
target_link_libraries(sample_tiles_tests PRIVATE rt_plugin_code)
