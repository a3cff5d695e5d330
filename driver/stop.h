// The program's stop path: every fatal stop of a run ends here, the workers ended first, so
// that no worker outlives the coordinator and the message reaches standard error and the
// listing.
#pragma once

#include <string>

namespace fio {
struct Message;
}
// The program's stop path (fio::set_stop_path): a fatal stop ends the workers, clears the
// progress line, writes the message to standard error and the listing, and ends with status 1.
// Worker processes replace it with their own, which hands the message to the coordinator.
[[noreturn]] void DRVSTP(const fio::Message& message);

// The stop of a run whose output could not be written (MSG names the file and the reason):
// the workers ended, the message on standard error and the listing, exit status 2.
[[noreturn]] void stop_on_output_fault(const std::string& MSG);
