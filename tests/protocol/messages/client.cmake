list(APPEND PROTOCOL_TEST_SOURCES
  messages/alarm_server_query_messages_test.cpp
  messages/alarm_server_session_messages_test.cpp
  messages/client_alarm_messages_test.cpp
  messages/client_alarm_notice_messages_test.cpp
  messages/client_data_messages_test.cpp
  messages/client_device_messages_test.cpp
  messages/client_dms_messages_test.cpp
  messages/client_ivs_messages_test.cpp
  messages/client_matrix_door_messages_test.cpp
  messages/client_media_messages_test.cpp
  messages/client_playback_messages_test.cpp
  messages/client_ptz_messages_test.cpp
  messages/client_session_messages_test.cpp
  messages/client_vehicle_messages_test.cpp
  messages/large_message_test.cpp
  messages/message_test_support.h
)
