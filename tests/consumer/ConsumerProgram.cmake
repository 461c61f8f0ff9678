# The host program every consumer project builds from consumer.c, linked
# with Orvane::Orvane however the project got that target.
add_executable(orvane_consumer ${CMAKE_CURRENT_LIST_DIR}/consumer.c)
target_link_libraries(orvane_consumer PRIVATE Orvane::Orvane)
target_compile_options(orvane_consumer PRIVATE -Wall -Wextra -Wpedantic -Werror)
set_target_properties(orvane_consumer PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)

if(WIN32)
    # Windows finds a DLL beside the program that loads it.
    add_custom_command(TARGET orvane_consumer POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Orvane::Orvane> $<TARGET_FILE_DIR:orvane_consumer>)
endif()
