# The real program on the sample game under Xvfb: text in the message window, clicks advancing,
# and the in-window quit question.
if(TARGET velmora AND TARGET sample)
  add_test(NAME e2e_messages
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/messages_e2e.sh $<TARGET_FILE:velmora> ${VELMORA_SAMPLE_DIR})
  set_tests_properties(e2e_messages PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77 LABELS e2e)
endif()
