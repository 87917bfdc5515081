// A fresh viewing library on a fresh recording device for each test, and the views most tests
// share.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_device.h"
#include "viewing/viewing.h"
#include "viewing/viewing_state.h"

class ViewingTest : public ::testing::Test {
   protected:
    void SetUp() override { reset({}); }

    // Start values in the library, a new description on the device, an empty record.
    static void reset(const RecordingSetup& setup) {
        viewing = ViewingState{};
        recording_device_reset(setup);
    }

    // The 1001 x 501 device (aspects 1.0 and 0.5) with NDC space 2 x 1, the whole viewport and
    // the window (-umax, umax, -vmax, vmax): parallel, straight on along z, right-handed. With the
    // defaults a world point (x, y, z) lands at device (500 + 500 x, 250 - 250 y).
    static void parallel_view(double umax = 1, double vmax = 1, std::int16_t clipping = 1) {
        set_ndc_space_2(2, 1);
        set_viewport_3(0, 2, 0, 1, 0, 1);
        set_window(-umax, umax, -vmax, vmax);
        set_window_clipping(clipping);
        set_parallel_projection(0, 0, 1);
        begin_picture(1);
        recorded_clear();
    }

    // The same in perspective with the eye at z = 2 and the view plane through the VRP: W = 1 -
    // z / 2, and points with z = 0 land as in the parallel view.
    static void perspective_view(std::int16_t clipping = 1) {
        set_ndc_space_2(2, 1);
        set_viewport_3(0, 2, 0, 1, 0, 1);
        set_window(-1, 1, -1, 1);
        set_window_clipping(clipping);
        set_perspective_projection(0, 0, 2);
        begin_picture(1);
        recorded_clear();
    }

    // begin_picture, returning what it printed.
    static std::string begin_picture_output() {
        ::testing::internal::CaptureStdout();
        begin_picture(1);
        return ::testing::internal::GetCapturedStdout();
    }
};
