#include "vis/viewcamera.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

void ViewCamera::initializeState() {
    glMatrixMode(GL_MODELVIEW);
    glShadeModel(GL_SMOOTH);
    const GLfloat ambient[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    const GLfloat materialSpecular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 40.0f);
}

void ViewCamera::beginFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_LINE_SMOOTH);
}

// The largest square centred in the window: with the projection's aspect 1
// the compartments stay square whatever the window's shape, between dark
// bars (the frame is cleared whole).
void ViewCamera::applyViewport(int width, int height) const {
    const int side = std::min(width, height);
    glViewport((width - side) / 2, (height - side) / 2, side, side);
}

void ViewCamera::applyProjection() const {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Aspect 1 whatever the window's shape.
    gluPerspective(60.0, 1.0, 2.0, 300.0);
    glMatrixMode(GL_MODELVIEW);
}

void ViewCamera::eyePosition(double eye[3]) const {
    eye[0] = _panX + _distance * std::cos(_elevation) * std::cos(_azimuth);
    eye[1] = _panY + _distance * std::sin(_elevation);
    eye[2] = -_distance * std::cos(_elevation) * std::sin(_azimuth);
}

void ViewCamera::applyModelView() const {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    double eye[3];
    eyePosition(eye);
    gluLookAt(eye[0], eye[1], eye[2], _panX, _panY, 0.0, 0.0, 1.0, 0.0);
    // The grid spans 0 to 99 in model coordinates: centre it on the target.
    glTranslatef(-49.5f, -49.5f, _zOffset);
    // A directional light along z, in these eye coordinates.
    const GLfloat position[4] = {0.0f, 0.0f, 60.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

void ViewCamera::set2DView() {
    _panX = _panY = _elevation = 0.0;
    _distance = _INITIAL_DISTANCE;
    _azimuth = _INITIAL_AZIMUTH;
}

void ViewCamera::set3DViewHeight() {
    _panX = _panY = 0.0;
    _azimuth = _INITIAL_AZIMUTH;
    _distance = 128.0;
    _elevation = -0.78539816325;
}
