"""Wrong arguments, failed writes and interrupts are Python errors in the tool's words."""

import errno
import os
import signal
import subprocess
import sys

import pytest

import orvalis

SEED = "seed must be a whole number from 0 to 4294967295, not '{}'"
COUNT = "count must be a whole number from 1 to 1000000, not '{}'"

# Each row: a call, the exception and its message.
BAD_CALLS = [
    (lambda: orvalis.Generator(-1), ValueError, SEED.format(-1)),
    (lambda: orvalis.Generator(2**32), ValueError, SEED.format(2**32)),
    (lambda: orvalis.Generator("7"), TypeError, SEED.format("7")),
    (lambda: orvalis.make_map(7.0), TypeError, SEED.format(7.0)),
    (lambda: orvalis.make_map(7, 0), ValueError, "k must be a whole number from 1 to 1000000, not '0'"),
    (lambda: orvalis.make_maps(7, -1), ValueError, COUNT.format(-1)),
    (lambda: orvalis.make_maps(7, 0), ValueError, COUNT.format(0)),
    (lambda: orvalis.make_maps(7, None), TypeError, COUNT.format(None)),
    (lambda: orvalis.make_maps(7, 1, first=0), ValueError, "first must be a whole number from 1 to 1000000, not '0'"),
    (lambda: orvalis.make_maps(7, 1, jobs=0), ValueError, "jobs must be a whole number from 1 to 1024, not '0'"),
    (lambda: orvalis.make_map(7).resample(1), ValueError, "size must be a whole number from 2 to 8193, not '1'"),
    (lambda: orvalis.make_map(7).save(".", format="gif"), ValueError, "format must be bmp, png or svg, not 'gif'"),
    (lambda: orvalis.make_map(7).save(".", format=1), TypeError, "format must be bmp, png or svg, not '1'"),
    (lambda: orvalis.make_map(7).save(".", contours=True), ValueError, "contours goes into the GeoJSON file: give geojson=True too"),
    (lambda: orvalis.make_map(7).save(".", heights="tiff"), ValueError, "heights must be pfm, png16, r16 or exr, not 'tiff'"),
    (lambda: orvalis.make_map(7).save(".", size=8194), ValueError, "size must be a whole number from 2 to 8193, not '8194'"),
    (lambda: orvalis.make_map(7).save(".", scale=17), ValueError, "scale must be a whole number from 1 to 16, not '17'"),
]


@pytest.mark.parametrize("call, error, message", BAD_CALLS)
def test_bad_arguments_raise_in_the_tools_words(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


def test_numpy_integers_are_whole_numbers():
    import numpy as np

    assert orvalis.make_map(np.uint32(7), np.int64(2)).index == 2


def test_a_request_beyond_the_machines_memory_is_a_memory_error():
    with pytest.raises(MemoryError, match=r"^1000000 maps need 614\.4 GB for their arrays, more than"):
        orvalis.make_maps(7, 1000000)


def test_a_failed_write_names_the_path_and_the_reason(tmp_path):
    blocker = tmp_path / "file"
    blocker.write_bytes(b"")
    with pytest.raises(OSError) as raised:
        orvalis.make_map(7).save(blocker / "maps")
    message = str(raised.value)
    assert str(blocker / "maps") in message and os.strerror(errno.ENOTDIR) in message
    assert os.listdir(tmp_path) == ["file"]


# Each row: a call that would run for minutes.
LONG_CALLS = [
    "orvalis.make_maps(7, 5000, jobs=2)",
    "orvalis.make_maps(7, 1, first=1000000)",
    "orvalis.make_map(7, 1000000)",
]


@pytest.mark.parametrize("call", LONG_CALLS)
def test_an_interrupt_stops_a_run_with_keyboard_interrupt(child_env, call):
    script = f"""
import orvalis, sys
print("ready", flush=True)
try:
    {call}
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""
    child = subprocess.Popen(
        [sys.executable, "-c", script], env=child_env, stdout=subprocess.PIPE, text=True
    )
    try:
        assert child.stdout.readline() == "ready\n"
        # The signal should find the run under way, past the module's import.
        import time

        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        # Only a guard against a hang: a prompt stop takes a fraction of a second.
        output, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert output == "interrupted\n"
    assert child.returncode == 0
