ks_add_bench(transport_bench SOURCES TransportBench.cpp $<TARGET_OBJECTS:ks_circbuf_put> LIBS ks_transport)
