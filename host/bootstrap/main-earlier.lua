-- main-earlier.lua: the start-up of the earlier bootstrap, embedded in the
-- Linux program. It knows the 25 named processors only, with its own frame
-- rates.

start_up_to_machine_texts()
name_processor()
CORVEL_TMP1 = processor_table(false)
finish_start_up()
