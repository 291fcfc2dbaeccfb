"""A tiny multilingual whisper model in whisper.cpp's ggml file format.

One encoder and one decoder layer of width 16 over the full context sizes (1500 audio
positions, 448 text positions) and the full multilingual vocabulary size, so that the
library's special tokens and languages are where it expects them; every weight is 32-bit
float. The encoder is random; the decoder is set by hand so that it hears " Hello world"
from 0.00 to 1.00 s in any audio (see CHAIN): tests check the real loading, decoding and
timing around it. The text tokens
are the printable ASCII characters and plain words (" w0", " w1", ...).

Also writes the same file cut short, which the library must refuse to load.
"""
import pathlib
import struct

import numpy as np

OUTPUTS = ["whisper-tiny.bin", "whisper-truncated.bin"]

N_VOCAB = 51865  # the multilingual vocabulary: end of text is token 50257
N_TEXT_TOKENS = 50257
N_AUDIO_CTX = 1500
N_AUDIO_STATE = 16
N_AUDIO_HEAD = 2
N_AUDIO_LAYER = 1
N_TEXT_CTX = 448
N_TEXT_STATE = 16
N_TEXT_HEAD = 2
N_TEXT_LAYER = 1
N_MELS = 80
N_FFT = 201


# Special tokens of the multilingual vocabulary.
EOT = 50257
TRANSCRIBE = 50359
TIMESTAMP_BEGIN = 50364  # "<|0.00|>"; each later token is 0.02 s more
HELLO = 1000
WORLD = 1001
WORDS = {HELLO: b" Hello", WORLD: b" world"}

# The decoder answers any audio with "<|0.00|> Hello world <|1.00|>" and the end
# of text. Its attention adds nothing, so each token alone picks the next: a token whose
# embedding points along direction k is followed by the token of direction k + 1.
CHAIN = [TRANSCRIBE, TIMESTAMP_BEGIN, HELLO, WORLD, TIMESTAMP_BEGIN + 50, EOT]
EMBEDDING_SCALE = 10.0
MLP_SCALE = 10.0


def direction(k):
    # Orthogonal directions whose entries sum to zero, so layer norm keeps them.
    d = np.zeros(N_TEXT_STATE)
    d[2 * k] = 1.0
    d[2 * k + 1] = -1.0
    return d


def attention(prefix, width, rng, silent):
    tensors = {}
    for part in ("query", "key", "value", "out"):
        weight = rng.normal(0, 0.2, (width, width))
        tensors[f"{prefix}.{part}.weight"] = np.zeros_like(weight) if silent and part == "out" \
            else weight
        if part != "key":
            tensors[f"{prefix}.{part}.bias"] = np.zeros(width)
    return tensors


def encoder_block(prefix, rng):
    width = N_AUDIO_STATE
    tensors = {
        f"{prefix}.mlp_ln.weight": np.ones(width),
        f"{prefix}.mlp_ln.bias": np.zeros(width),
        f"{prefix}.mlp.0.weight": rng.normal(0, 0.2, (4 * width, width)),
        f"{prefix}.mlp.0.bias": np.zeros(4 * width),
        f"{prefix}.mlp.2.weight": rng.normal(0, 0.2, (width, 4 * width)),
        f"{prefix}.mlp.2.bias": np.zeros(width),
        f"{prefix}.attn_ln.weight": np.ones(width),
        f"{prefix}.attn_ln.bias": np.zeros(width),
    }
    tensors.update(attention(f"{prefix}.attn", width, rng, silent=False))
    return tensors


def decoder_block(prefix, rng):
    width = N_TEXT_STATE
    # Hidden unit k fires for direction k and writes direction k + 1.
    up = np.zeros((4 * width, width))
    down = np.zeros((width, 4 * width))
    for k in range(len(CHAIN) - 1):
        up[k] = direction(k)
        down[:, k] = MLP_SCALE * direction(k + 1)
    tensors = {
        f"{prefix}.mlp_ln.weight": np.ones(width),
        f"{prefix}.mlp_ln.bias": np.zeros(width),
        f"{prefix}.mlp.0.weight": up,
        f"{prefix}.mlp.0.bias": np.zeros(4 * width),
        f"{prefix}.mlp.2.weight": down,
        f"{prefix}.mlp.2.bias": np.zeros(width),
        f"{prefix}.attn_ln.weight": np.ones(width),
        f"{prefix}.attn_ln.bias": np.zeros(width),
        f"{prefix}.cross_attn_ln.weight": np.ones(width),
        f"{prefix}.cross_attn_ln.bias": np.zeros(width),
    }
    tensors.update(attention(f"{prefix}.attn", width, rng, silent=True))
    tensors.update(attention(f"{prefix}.cross_attn", width, rng, silent=True))
    return tensors


def model_tensors(rng):
    tensors = {
        "encoder.positional_embedding": rng.normal(0, 0.2, (N_AUDIO_CTX, N_AUDIO_STATE)),
        "encoder.conv1.weight": rng.normal(0, 0.2, (N_AUDIO_STATE, N_MELS, 3)),
        # Convolution biases are stored as a column.
        "encoder.conv1.bias": np.zeros((N_AUDIO_STATE, 1)),
        "encoder.conv2.weight": rng.normal(0, 0.2, (N_AUDIO_STATE, N_AUDIO_STATE, 3)),
        "encoder.conv2.bias": np.zeros((N_AUDIO_STATE, 1)),
        "encoder.ln_post.weight": np.ones(N_AUDIO_STATE),
        "encoder.ln_post.bias": np.zeros(N_AUDIO_STATE),
    }
    for i in range(N_AUDIO_LAYER):
        tensors.update(encoder_block(f"encoder.blocks.{i}", rng))
    embedding = rng.normal(0, 0.01, (N_VOCAB, N_TEXT_STATE))
    for k, token in enumerate(CHAIN):
        embedding[token] = EMBEDDING_SCALE * direction(k)
    tensors["decoder.positional_embedding"] = np.zeros((N_TEXT_CTX, N_TEXT_STATE))
    tensors["decoder.token_embedding.weight"] = embedding
    tensors["decoder.ln.weight"] = np.ones(N_TEXT_STATE)
    tensors["decoder.ln.bias"] = np.zeros(N_TEXT_STATE)
    for i in range(N_TEXT_LAYER):
        tensors.update(decoder_block(f"decoder.blocks.{i}", rng))
    return tensors


def text_tokens():
    # The printable ASCII characters (the library looks up the blank token by its text),
    # then words.
    chars = [bytes([c]) for c in range(32, 127)]
    words = [WORDS.get(i, f" w{i}".encode()) for i in range(len(chars), N_TEXT_TOKENS)]
    return chars + words


def model_bytes() -> bytes:
    rng = np.random.default_rng(12)
    out = bytearray()
    out += struct.pack("<i", 0x67676D6C)
    out += struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, N_AUDIO_STATE, N_AUDIO_HEAD, N_AUDIO_LAYER,
                       N_TEXT_CTX, N_TEXT_STATE, N_TEXT_HEAD, N_TEXT_LAYER, N_MELS, 0)
    filters = rng.uniform(0, 0.05, (N_MELS, N_FFT)).astype("<f4")
    out += struct.pack("<2i", N_MELS, N_FFT) + filters.tobytes()
    out += struct.pack("<i", N_TEXT_TOKENS)
    for word in text_tokens():
        out += struct.pack("<i", len(word)) + word
    for name, data in model_tensors(rng).items():
        data = np.asarray(data, dtype="<f4")
        encoded = name.encode()
        out += struct.pack("<3i", data.ndim, len(encoded), 0)
        out += struct.pack(f"<{data.ndim}i", *reversed(data.shape))
        out += encoded + data.tobytes()
    return bytes(out)


def write(folder: pathlib.Path) -> None:
    data = model_bytes()
    (folder / OUTPUTS[0]).write_bytes(data)
    (folder / OUTPUTS[1]).write_bytes(data[: len(data) * 2 // 3])
