// Program entry of every ORBEL executable; the linked driver makes the difference.
#include "app/app.h"

int main(int argc, char** argv) {
    open_standard_streams();
    check_standard_output_at_exit();
    if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '?') show_usage(0);
    read_points(argc, argv);
    run_pictures();
}
