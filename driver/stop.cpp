// The program's stop path.
#include "driver/stop.h"

#include "driver/parallel/progress.h"
#include "driver/parallel/worksplit.h"
#include "io/fio.h"

void DRVSTP(const fio::Message& m) {
    end_all_workers();
    PRGEND();
    // Unit 0 is standard error and 6 the listing, written only once the progress line is cleared.
    m.write(0);
    m.write(6);
    fio::stop(1);
}

void stop_on_output_fault(const std::string& MSG) {
    end_all_workers();
    PRGEND();
    // MSG is data for the A edit, so parentheses in a file name are not read as format.
    fio::write(0, "(1X,A)", fio::text(MSG.c_str(), int(MSG.size())));
    fio::write(6, "(1X,A)", fio::text(MSG.c_str(), int(MSG.size())));
    fio::stop(2);
}
