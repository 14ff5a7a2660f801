// The sea's shimmer for the OpenGL renderer (uniforms by name): the water tinted cooler, with
// glints that drift across it as the clock runs.
uniform sampler2D texture;
uniform vec4 clock;
uniform vec4 tint;

void main()
{
    vec4 texel = texture2D(texture, gl_TexCoord[0].xy) * gl_Color;
    float glint = sin(gl_TexCoord[0].x * 60.0 + clock.x * 2.5) * sin(gl_TexCoord[0].y * 18.0 - clock.x * 1.5);
    vec3 lit = texel.rgb * tint.rgb + clamp(glint - 0.6, 0.0, 1.0) * 0.5;
    gl_FragColor = vec4(lit, texel.a);
}
