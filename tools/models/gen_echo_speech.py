"""Speech for the echo canceller's tests: two speakers, spoken by espeak-ng.

echo_far_16k.f32 is the far end (what the loudspeakers play), echo_near_16k.f32 a second
voice in the room. Both are 16 kHz mono, raw little-endian 32-bit float.
"""
import pathlib
import subprocess
import tempfile

OUTPUTS = ["echo_far_16k.f32", "echo_near_16k.f32"]

FAR = (
    "Good morning everyone. Let us start with the budget for the next quarter. "
    "The numbers from last month look better than we expected, and the new office "
    "opens in March. Please send me your questions before Friday."
)
NEAR = "I have one question about the new office in March."


def speak(text: str, voice: str, pitch: int, out: pathlib.Path) -> None:
    with tempfile.TemporaryDirectory() as tmp:
        wav = pathlib.Path(tmp) / "speech.wav"
        subprocess.run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", "160", "-w", str(wav),
                        text], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["sox", str(wav), "-r", "16000", "-c", "1", "-e", "floating-point",
                        "-b", "32", "-t", "raw", str(out)], check=True)


def write(folder: pathlib.Path) -> None:
    speak(FAR, "en-us", 40, folder / OUTPUTS[0])
    speak(NEAR, "en+f3", 70, folder / OUTPUTS[1])
