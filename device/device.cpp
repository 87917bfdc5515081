/*
 * Holds the single definition of the shared output name, empty until assigned.
 */
#include "device/device.h"

std::string default_output_name;
