// The screen quad's positions, already in clip space.
float4 main(float4 position : POSITION) : POSITION
{
    return position;
}
