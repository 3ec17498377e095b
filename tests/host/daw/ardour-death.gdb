# Runs one Ardour step under gdb (batch mode; the caller sets "logging file" first). gdb ends with
# Ardour's exit status, or 128 + the signal that killed it. For a death, the logging file gets the
# crashing thread (its row of "info threads"), its backtrace with every frame's address, and the
# loaded libraries with their address ranges: frames of a plug-in built with debug information
# name a source file, not the library, and are told by their address. A signal that kills Ardour
# without a stop (SIGKILL, SIGTERM) leaves a line without a backtrace.
set pagination off
set confirm off
set width 0
set print thread-events off
set print inferior-events off
set print frame-arguments none
set print frame-info location-and-address
# As Ardour runs without the debugger: its heap faults depend on the layout.
set disable-randomization off
# Stop only for a crash; signals that Ardour or the system use go on as they would.
handle all nostop noprint pass
handle SIGSEGV SIGBUS SIGABRT SIGFPE SIGILL SIGSYS stop print
run
if !$_isvoid($_exitcode)
  quit $_exitcode
end
set logging overwrite on
set logging redirect on
set logging enabled on
if !$_isvoid($_exitsignal)
  printf "killed by signal %d without a stop: no backtrace\n", $_exitsignal
  set logging enabled off
  quit 128 + $_exitsignal
end
eval "info threads %d", $_thread
bt
info sharedlibrary
set logging enabled off
quit 128 + $_siginfo.si_signo
