"""Speech for the classic recognizer's tests, spoken by espeak-ng.

classic_speech_16k.f32 holds two sentences with a pause between them, 16 kHz mono, raw
little-endian 32-bit float.
"""
import pathlib
import subprocess
import tempfile

OUTPUTS = ["classic_speech_16k.f32"]

TEXT = ("The meeting will start at nine tomorrow morning. "
        "Please bring the budget report.")


def write(folder: pathlib.Path) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        wav = pathlib.Path(tmp) / "speech.wav"
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-g", "20", "-w", str(wav),
                        TEXT], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", str(wav), "-r", "16000", "-c", "1", "-e", "floating-point",
                        "-b", "32", "-t", "raw", str(folder / OUTPUTS[0]), "pad", "0.5", "1"],
                       check=True)
