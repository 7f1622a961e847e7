/* The speexdsp preprocessor's denoiser over a WAV file, one state per channel,
 * 20 ms frames; AGC, VAD and dereverberation off.
 *   speex_denoise IN.wav OUT.wav SUPPRESS_DB   (e.g. 15: at most 15 dB of suppression) */
#include <sndfile.h>
#include <speex/speex_preprocess.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: speex_denoise IN.wav OUT.wav SUPPRESS_DB\n");
        return 2;
    }
    /* Zeroed because libsndfile expects format 0 when a file is opened for reading. */
    SF_INFO info = {0};
    SNDFILE* in = sf_open(argv[1], SFM_READ, &info);
    if (!in) {
        fprintf(stderr, "speex_denoise: %s\n", sf_strerror(NULL));
        return 1;
    }
    /* 20 ms frames: 960 samples at 48 kHz, 882 at 44.1 kHz. */
    const int channels = info.channels, frame = info.samplerate / 50;
    const sf_count_t frames = info.frames;
    float* data = malloc(sizeof(float) * (size_t)frames * channels);
    sf_readf_float(in, data, frames);
    sf_close(in);
    spx_int16_t* block = malloc(sizeof(spx_int16_t) * (size_t)frame);
    /* Negating the absolute value makes 15 and -15 both mean at most 15 dB of suppression, the
       negative value the preprocessor takes; off and on exist to be passed by address. */
    int suppress = -abs(atoi(argv[3])), off = 0, on = 1;
    for (int c = 0; c < channels; ++c) {
        /* A separate state per channel keeps each channel's noise estimate apart. */
        SpeexPreprocessState* st = speex_preprocess_state_init(frame, info.samplerate);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &on);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &off);
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        /* Only whole frames are processed: at 48 kHz a file of 100000 frames gets 104 frames
           (99840 samples), and its last 160 samples pass through unchanged. */
        for (sf_count_t at = 0; at + frame <= frames; at += frame) {
            for (int i = 0; i < frame; ++i) {
                float x = data[(at + i) * channels + c] * 32768.0f;
                /* Full scale +1.0 scales to 32768 and is clamped to 32767. */
                x = x > 32767.0f ? 32767.0f : (x < -32768.0f ? -32768.0f : x);
                block[i] = (spx_int16_t)lrintf(x);
            }
            speex_preprocess_run(st, block);
            for (int i = 0; i < frame; ++i)
                data[(at + i) * channels + c] = block[i] / 32768.0f;
        }
        speex_preprocess_state_destroy(st);
    }
    SF_INFO outInfo = {0};
    outInfo.samplerate = info.samplerate;
    outInfo.channels = channels;
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[2], SFM_WRITE, &outInfo);
    if (!out) {
        fprintf(stderr, "speex_denoise: %s\n", sf_strerror(NULL));
        return 1;
    }
    sf_writef_float(out, data, frames);
    sf_close(out);
    free(block);
    free(data);
    return 0;
}
