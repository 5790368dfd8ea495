# The frame step with nothing to draw over the real window layer, and the pump of a burst of
# 1,000 queued events.
velmora_bench(velmora_bench_app SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_app.cpp DEPS velmora_app)
