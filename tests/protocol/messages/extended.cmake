list(APPEND PROTOCOL_TEST_SOURCES
  messages/tree_messages_test.cpp
)
