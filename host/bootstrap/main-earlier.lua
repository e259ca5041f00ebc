-- main-earlier.lua: the start-up of the earlier bootstrap, embedded in the
-- Linux program. It knows the 25 named processors only, with its own frame
-- rates.
--
-- Calls, in this order: start_up_to_machine_texts and name_processor
-- (startup.lua), processor_table (processors.lua), finish_start_up
-- (startup.lua).
-- Writes globals: CORVEL_TMP1 (the processor table).

start_up_to_machine_texts()
name_processor()
CORVEL_TMP1 = processor_table(false)
finish_start_up()
