"""A tiny random-weight audio language model: a qwen3 text model and its qwen3a projector.

The text model has two layers of width 64, a byte-level BPE vocabulary with the control
tokens of its ChatML template and of the audio wrapping, and the template itself, which
the model's own chat template call returns. The projector's audio encoder turns 16 kHz
audio into 13 tokens a started second, of the text model's width.

Besides the working pair it writes a projector that takes images only, and two broken ones:
with fewer audio position rows than a second of audio needs, and with none at all (the
library may crash on these).
"""
import numpy as np
import gguf

OUTPUTS = [
    "asr-qwen3.gguf",
    "asr-qwen3-mmproj.gguf",
    "asr-qwen3-mmproj-vision.gguf",
    "asr-qwen3-mmproj-fewpos.gguf",
    "asr-qwen3-mmproj-nopos.gguf",
]

WIDTH = 64
FFN = 128
LAYERS = 2
HEADS = 4
KV_HEADS = 2
HEAD_DIM = 16
CONTEXT = 4096

AUDIO_WIDTH = 32
AUDIO_FFN = 64
AUDIO_LAYERS = 1
AUDIO_HEADS = 2
AUDIO_CHANNELS = 8
MEL_BINS = 128
AUDIO_POSITIONS = 16

SPECIALS = [
    "<|endoftext|>",
    "<|im_start|>",
    "<|im_end|>",
    "<|audio_start|>",
    "<|audio_end|>",
    "<|audio_pad|>",
]

CHATML = (
    "{% for message in messages %}"
    "{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>' + '\\n'}}"
    "{% endfor %}"
    "{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}"
)


def byte_symbols():
    """The 256 symbols of byte-level BPE, in byte order."""
    visible = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(
        range(ord("®"), ord("ÿ") + 1))
    codes = visible[:]
    extra = 0
    for b in range(256):
        if b not in visible:
            visible.append(b)
            codes.append(256 + extra)
            extra += 1
    table = dict(zip(visible, codes))
    return [chr(table[b]) for b in range(256)]


def text_vocabulary():
    symbols = byte_symbols()
    merges = ["Ġ t", "Ġ a", "h e", "i n", "r e", "o n", "Ġt he", "e r"]
    merged = [m.replace(" ", "") for m in merges]
    tokens = symbols + merged + SPECIALS
    types = [gguf.TokenType.NORMAL] * (len(symbols) + len(merged)) + [gguf.TokenType.CONTROL] * len(
        SPECIALS)
    return tokens, types, merges


def write_text_model(path, rng):
    tokens, types, merges = text_vocabulary()

    def rand(*shape):
        return (rng.standard_normal(shape) * 0.2).astype(np.float32)

    w = gguf.GGUFWriter(str(path), "qwen3")
    w.add_name("tiny-qwen3-asr")
    w.add_context_length(CONTEXT)
    w.add_embedding_length(WIDTH)
    w.add_block_count(LAYERS)
    w.add_feed_forward_length(FFN)
    w.add_head_count(HEADS)
    w.add_head_count_kv(KV_HEADS)
    w.add_key_length(HEAD_DIM)
    w.add_value_length(HEAD_DIM)
    w.add_layer_norm_rms_eps(1e-6)
    w.add_rope_freq_base(1_000_000.0)
    w.add_file_type(gguf.LlamaFileType.ALL_F32)

    w.add_tokenizer_model("gpt2")
    w.add_tokenizer_pre("qwen2")
    w.add_token_list(tokens)
    w.add_token_types(types)
    w.add_token_merges(merges)
    w.add_eos_token_id(tokens.index("<|im_end|>"))
    w.add_pad_token_id(tokens.index("<|endoftext|>"))
    w.add_bos_token_id(tokens.index("<|endoftext|>"))
    w.add_add_bos_token(False)
    w.add_chat_template(CHATML)

    w.add_tensor("token_embd.weight", rand(len(tokens), WIDTH))
    w.add_tensor("output_norm.weight", np.ones(WIDTH, dtype=np.float32))
    w.add_tensor("output.weight", rand(len(tokens), WIDTH))
    for b in range(LAYERS):
        p = f"blk.{b}."
        w.add_tensor(p + "attn_norm.weight", np.ones(WIDTH, dtype=np.float32))
        w.add_tensor(p + "attn_q.weight", rand(HEADS * HEAD_DIM, WIDTH))
        w.add_tensor(p + "attn_k.weight", rand(KV_HEADS * HEAD_DIM, WIDTH))
        w.add_tensor(p + "attn_v.weight", rand(KV_HEADS * HEAD_DIM, WIDTH))
        w.add_tensor(p + "attn_output.weight", rand(WIDTH, HEADS * HEAD_DIM))
        w.add_tensor(p + "attn_q_norm.weight", np.ones(HEAD_DIM, dtype=np.float32))
        w.add_tensor(p + "attn_k_norm.weight", np.ones(HEAD_DIM, dtype=np.float32))
        w.add_tensor(p + "ffn_norm.weight", np.ones(WIDTH, dtype=np.float32))
        w.add_tensor(p + "ffn_gate.weight", rand(FFN, WIDTH))
        w.add_tensor(p + "ffn_up.weight", rand(FFN, WIDTH))
        w.add_tensor(p + "ffn_down.weight", rand(WIDTH, FFN))
    finish(w)


def write_projector(path, rng, positions=AUDIO_POSITIONS):
    def rand(*shape):
        return (rng.standard_normal(shape) * 0.2).astype(np.float32)

    w = gguf.GGUFWriter(str(path), "clip")
    w.add_name("tiny-qwen3a")
    w.add_clip_projector_type("qwen3a")
    w.add_clip_has_vision_encoder(False)
    w.add_clip_has_audio_encoder(True)
    w.add_audio_embedding_length(AUDIO_WIDTH)
    w.add_audio_feed_forward_length(AUDIO_FFN)
    w.add_audio_projection_dim(WIDTH)
    w.add_audio_block_count(AUDIO_LAYERS)
    w.add_audio_head_count(AUDIO_HEADS)
    w.add_audio_attention_layernorm_eps(1e-5)
    w.add_audio_num_mel_bins(MEL_BINS)
    w.add_file_type(gguf.LlamaFileType.ALL_F32)

    c = AUDIO_CHANNELS
    w.add_tensor("a.conv2d.1.weight", rand(c, 1, 3, 3))
    w.add_tensor("a.conv2d.1.bias", rand(c, 1, 1))
    w.add_tensor("a.conv2d.2.weight", rand(c, c, 3, 3))
    w.add_tensor("a.conv2d.2.bias", rand(c, 1, 1))
    w.add_tensor("a.conv2d.3.weight", rand(c, c, 3, 3))
    w.add_tensor("a.conv2d.3.bias", rand(c, 1, 1))
    w.add_tensor("a.conv_out.weight", rand(AUDIO_WIDTH, c * (MEL_BINS // 8)))
    if positions:
        w.add_tensor("a.position_embd.weight", rand(positions, AUDIO_WIDTH))
    for b in range(AUDIO_LAYERS):
        p = f"a.blk.{b}."
        for name in ("attn_q", "attn_k", "attn_v", "attn_out"):
            w.add_tensor(p + name + ".weight", rand(AUDIO_WIDTH, AUDIO_WIDTH))
            w.add_tensor(p + name + ".bias", rand(AUDIO_WIDTH))
        for name in ("ln1", "ln2"):
            w.add_tensor(p + name + ".weight", np.ones(AUDIO_WIDTH, dtype=np.float32))
            w.add_tensor(p + name + ".bias", np.zeros(AUDIO_WIDTH, dtype=np.float32))
        w.add_tensor(p + "ffn_up.weight", rand(AUDIO_FFN, AUDIO_WIDTH))
        w.add_tensor(p + "ffn_up.bias", rand(AUDIO_FFN))
        w.add_tensor(p + "ffn_down.weight", rand(AUDIO_WIDTH, AUDIO_FFN))
        w.add_tensor(p + "ffn_down.bias", rand(AUDIO_WIDTH))
    w.add_tensor("a.post_ln.weight", np.ones(AUDIO_WIDTH, dtype=np.float32))
    w.add_tensor("a.post_ln.bias", np.zeros(AUDIO_WIDTH, dtype=np.float32))
    w.add_tensor("mm.a.mlp.1.weight", rand(AUDIO_WIDTH, AUDIO_WIDTH))
    w.add_tensor("mm.a.mlp.1.bias", rand(AUDIO_WIDTH))
    w.add_tensor("mm.a.mlp.2.weight", rand(WIDTH, AUDIO_WIDTH))
    w.add_tensor("mm.a.mlp.2.bias", rand(WIDTH))
    finish(w)


def write_vision_projector(path, rng):
    """A vision-only projector (llava's two-layer MLP over a one-block ViT) for the same
    text model: it loads, but takes no audio."""

    def rand(*shape):
        return (rng.standard_normal(shape) * 0.2).astype(np.float32)

    vw, patch, size = 32, 14, 28
    patches = (size // patch) ** 2
    w = gguf.GGUFWriter(str(path), "clip")
    w.add_name("tiny-vision")
    w.add_clip_projector_type("mlp")
    w.add_clip_has_vision_encoder(True)
    w.add_clip_has_audio_encoder(False)
    w.add_bool("clip.has_llava_projector", True)
    w.add_bool("clip.use_gelu", True)
    w.add_vision_image_size(size)
    w.add_vision_patch_size(patch)
    w.add_vision_embedding_length(vw)
    w.add_vision_feed_forward_length(2 * vw)
    w.add_vision_projection_dim(WIDTH)
    w.add_vision_block_count(1)
    w.add_vision_head_count(2)
    w.add_vision_attention_layernorm_eps(1e-5)
    w.add_vision_image_mean([0.5, 0.5, 0.5])
    w.add_vision_image_std([0.5, 0.5, 0.5])
    w.add_file_type(gguf.LlamaFileType.ALL_F32)
    w.add_tensor("v.patch_embd.weight", rand(vw, 3, patch, patch))
    w.add_tensor("v.class_embd", rand(vw))
    w.add_tensor("v.position_embd.weight", rand(patches + 1, vw))
    w.add_tensor("v.pre_ln.weight", np.ones(vw, dtype=np.float32))
    w.add_tensor("v.pre_ln.bias", np.zeros(vw, dtype=np.float32))
    p = "v.blk.0."
    for name in ("attn_q", "attn_k", "attn_v", "attn_out"):
        w.add_tensor(p + name + ".weight", rand(vw, vw))
        w.add_tensor(p + name + ".bias", rand(vw))
    for name in ("ln1", "ln2"):
        w.add_tensor(p + name + ".weight", np.ones(vw, dtype=np.float32))
        w.add_tensor(p + name + ".bias", np.zeros(vw, dtype=np.float32))
    w.add_tensor(p + "ffn_up.weight", rand(2 * vw, vw))
    w.add_tensor(p + "ffn_up.bias", rand(2 * vw))
    w.add_tensor(p + "ffn_down.weight", rand(vw, 2 * vw))
    w.add_tensor(p + "ffn_down.bias", rand(vw))
    w.add_tensor("mm.0.weight", rand(WIDTH, vw))
    w.add_tensor("mm.0.bias", rand(WIDTH))
    w.add_tensor("mm.2.weight", rand(WIDTH, WIDTH))
    w.add_tensor("mm.2.bias", rand(WIDTH))
    finish(w)


def finish(w):
    w.write_header_to_file()
    w.write_kv_data_to_file()
    w.write_tensors_to_file()
    w.close()


def write(folder):
    write_text_model(folder / OUTPUTS[0], np.random.default_rng(11))
    write_projector(folder / OUTPUTS[1], np.random.default_rng(12))
    write_vision_projector(folder / OUTPUTS[2], np.random.default_rng(13))
    write_projector(folder / OUTPUTS[3], np.random.default_rng(12), positions=4)
    write_projector(folder / OUTPUTS[4], np.random.default_rng(12), positions=0)
