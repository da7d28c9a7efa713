# Sources are collected per subsystem folder so that adding a file never needs an edit here.
# Widget code lives in the UI folders or in a ui/ subfolder of a core subsystem.
set(SORVANDEL_CORE_DIRS preferences files cloud operations browser sidebar)
set(SORVANDEL_UI_DIRS app window views panels)

function(sorvandel_collect out_var)
  set(result)
  foreach(pattern IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${pattern})
    list(APPEND result ${found})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()
