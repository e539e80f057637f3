list(APPEND PROTOCOL_TEST_SOURCES
  messages/tree_messages_test.cpp
)
list(APPEND PROTOCOL_TEST_SOURCES
  messages/scheme_rights_messages_test.cpp
  messages/tv_wall_messages_test.cpp
)
